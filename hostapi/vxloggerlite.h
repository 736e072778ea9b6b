#pragma once
// The host's logger: one line per call, tag and message as wide strings.

#include "base/export.h"

#include <string>

class VHOST_API VxLoggerLite {
public:
    static void writeInfo(const std::wstring &tag, const std::wstring &message);
    static void writeWarning(const std::wstring &tag, const std::wstring &message);
    static void writeError(const std::wstring &tag, const std::wstring &message);
    static void writeFatal(const std::wstring &tag, const std::wstring &message);
    // The level texts writeMsg takes, and a line of that level for a module.
    static const std::wstring &Info();
    static const std::wstring &Warning();
    static void writeMsg(const std::wstring &level, const std::wstring &module, const std::wstring &message);
};
