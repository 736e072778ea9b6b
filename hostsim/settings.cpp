#include "hostapi/vrt.h"

namespace vrt {

// On Linux this is $XDG_CONFIG_HOME/Tessarin/RezeroPlugins.conf.
VPluginsSettings::VPluginsSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessarin"),
                QStringLiteral("RezeroPlugins"))
{
}

} // namespace vrt
