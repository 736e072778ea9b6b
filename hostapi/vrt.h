#pragma once
// The host's runtime library.

#include "hostapi/vbase/export.h"

#include <QSettings>
#include <QString>

namespace vrt {

// The host's plug-in settings (user scope); the module reads group "vcef".
class VHOST_API VPluginsSettings : public QSettings {
public:
    VPluginsSettings();
};

} // namespace vrt
