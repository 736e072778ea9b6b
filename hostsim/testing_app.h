#pragma once
// Test controls of the simulated host application object's components and
// style helpers (hostapi/host_app.h). The module never includes this file.

#include "hostapi/vbase/export.h"

#include <QString>
#include <QStringList>

namespace hostsim {

// ---- Domain manager (vcoreDomainMgr) ----

// Offered by default (while an application object exists).
VHOST_API void setDomainMgrPresent(bool present);
// What getDomainUrl answers for a key; unset keys answer empty.
VHOST_API void setDomainUrl(const QString &key, const QString &url);
VHOST_API void setAccountUrl(const QString &url);  // default empty
// How often getDomainUrl was asked for that key.
VHOST_API int domainUrlRequests(const QString &key);

// ---- Account component (vcoreAccountSdk) ----

// Not offered by default.
VHOST_API void setAccountSdkPresent(bool present);
// Whether isEnable answers true for a feature (default false for all).
VHOST_API void setAccountFeature(const QString &feature, bool on);
// Features isEnable was asked for, in call order.
VHOST_API QStringList accountFeaturesAsked();

// ---- Thread timing (vcoreThreadTiming) ----

// Offered by default (while an application object exists).
VHOST_API void setThreadTimingPresent(bool present);
// What isThreadTimingFinished answers; default true (start-up is over).
VHOST_API void setThreadTimingFinished(bool finished);
// How often isThreadTimingFinished was asked.
VHOST_API int threadTimingQueries();

// ---- Font helper (VFontHelper) ----

// The user-interface font family; default "Tessarin UI".
VHOST_API void setUiFontFamily(const QString &family);
VHOST_API int uiFontFamilyRequests();

// ---- Style metrics (VLiteStyle) ----

// The DPI factor VLiteStyle answers (any value, NaN and 0 included);
// default 1.0. dpiScaled and dpiScaledSize multiply by it.
VHOST_API void setLiteStyleDpi(double dpi);
// How often the DPI factor was asked.
VHOST_API int liteStyleDpiRequests();

} // namespace hostsim
