#pragma once
// The host library's account extension: authorisation information that the
// host binds to browsers and tracks when they close. The strings are the
// host's secrets: they are handed over, never logged.

#include "base/export.h"

#include <QString>

#include <cstdint>

// The host's authorisation object; the module only passes null.
struct IVOrvAuthInfo;

class VHOST_API VOrvExtension {
public:
    // Makes the pair known before a browser is created.
    static bool registerAuthInfo(const QString &first, const QString &second, IVOrvAuthInfo *authInfo);
    // Binds the pair to a browser once it exists.
    static bool associateAuthInfoId(int32_t browserId, const QString &first, const QString &second);
    // The browser goes: where its main frame was at the end.
    static void reportTrackAuthInfo(int32_t browserId, const QString &url);
};
