#pragma once
// The host's collector of add-on run information.

#include "base/export.h"

#include <QString>

class VHOST_API VPluginInfoCollector {
public:
    static bool collectRunInfoByModuleName(const QString &moduleName);
};
