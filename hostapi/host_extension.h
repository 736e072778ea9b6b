#pragma once
// The host library's web-debug switch. Its account extension is in
// hostapi/orv_extension.h.

#include "base/export.h"

#include <QString>

#include <cstdint>

class VHOST_API VWebViewDebugFlag {
public:
    // Whether web debugging (developer tools by shortcut) is switched on.
    static bool IsEnableWebDebug();
};
