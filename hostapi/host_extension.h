#pragma once
// The host library's web-debug switch and its account extension, which keeps
// the authorisation strings of a web view and ties them to its browser.

#include "hostapi/vbase/export.h"

#include <QString>

#include <cstdint>

class VHOST_API VWebViewDebugFlag {
public:
    // Whether web debugging (developer tools by shortcut) is switched on.
    static bool IsEnableWebDebug();
};

class VHOST_API VOrvExtension {
public:
    // Registers two authorisation strings; reserved is passed as null.
    static int32_t registerAuthInfo(const QString &first, const QString &second, void *reserved);
    // Ties the authorisation strings to a browser.
    static int32_t associateAuthInfoId(int32_t browserId, const QString &first, const QString &second);
    // Reports the authorisation track of a browser that closes, with its
    // main frame's URL.
    static void reportTrackAuthInfo(int32_t browserId, const QString &url);
};
