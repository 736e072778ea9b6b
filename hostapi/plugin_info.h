#pragma once
// The host's collector of add-on run information.

#include "hostapi/vbase/export.h"

#include <QString>

class VHOST_API VPluginInfoCollector {
public:
    static bool collectRunInfoByModuleName(const QString &moduleName);
};
