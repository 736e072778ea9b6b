#pragma once
// Test controls of the simulated host application object's components and
// style helpers (hostapi/host_app.h). The module never includes this file.

#include "base/export.h"

#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <cstdint>

class QObject;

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
// What isSwitching answers (default false).
VHOST_API void setAccountSwitching(bool switching);
// The current account getAccount answers (for an empty id or its own):
// present by default, not signed in, empty id.
VHOST_API void setCurrentAccount(bool present, bool loggedIn, const QString &id);
// Raises the component's currentAccountChanged on the calling thread.
VHOST_API void emitCurrentAccountChanged();

// The auth provider (present by default) takes the three functions
// (default) or refuses them. It keeps the newest functions while their
// owner lives; the call* controls run them and answer false without any.
VHOST_API void setAuthProviderPresent(bool present);
VHOST_API void setAuthProviderAnswer(bool taken);
VHOST_API int authAttachCalls();
// Each onBeforeResourceLoad the provider was told of; the newest 1,000.
struct AuthResourceLoad {
    bool hadFrame = false;
    int64_t frameId = 0;
    bool hadRequest = false;
    QString url;
    int thread = -1;  // engine thread it came on (-1: none)
};
VHOST_API QVector<AuthResourceLoad> authResourceLoads();
VHOST_API void clearAuthResourceLoads();
VHOST_API QObject *authAttachedOwner();
VHOST_API bool callAuthSetCookie(const QString &url, const QNetworkCookie &cookie);
VHOST_API bool callAuthDeleteCookies(const QString &url, const QString &name);
VHOST_API bool callAuthRunScript(const QString &script);

// The account service, its web helper and its event reporter, each present
// by default.
VHOST_API void setAccountServicePresent(bool present);
VHOST_API void setAccountWebHelperPresent(bool present);
VHOST_API void setAccountEventReporterPresent(bool present);
// Cookies the web helper was told of, as "url name" (never the value).
VHOST_API QStringList accountHelperCookies();
struct AccountEvent {
    QString name;
    QVariantMap values;
    int flags = 0;
};
VHOST_API QVector<AccountEvent> accountEvents();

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
