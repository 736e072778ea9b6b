/*
 * Counts constructions of the plugins' settings object: each VPluginsSettings constructor call
 * adds one to a process-wide atomic, which pluginsSettingsConstructions reads back.
 */
#include "hostapi/vrt.h"
#include "hostsim/testing_host.h"

#include <atomic>

namespace {
std::atomic<int> g_constructions{0};
} // namespace

namespace vrt {

// On Linux this is $XDG_CONFIG_HOME/Tessarin/RezeroPlugins.conf.
VPluginsSettings::VPluginsSettings()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessarin"),
                QStringLiteral("RezeroPlugins"))
{
    // Relaxed order is enough, since the count publishes no other data.
    g_constructions.fetch_add(1, std::memory_order_relaxed);
}

} // namespace vrt

namespace hostsim {
int pluginsSettingsConstructions() { return g_constructions.load(std::memory_order_relaxed); }
} // namespace hostsim
