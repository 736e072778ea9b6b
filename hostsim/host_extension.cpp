// The simulated web-debug switch.
#include "hostapi/host_extension.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"

#include <mutex>

namespace {

// Starts with web debugging off, so IsEnableWebDebug() answers false until
// setWebDebugEnabled(true). Both use this one record, and the next query sees a change.
struct ExtensionState {
    std::mutex mutex;
    bool webDebug = false;
};

ExtensionState &extension()
{
    static ExtensionState s;
    return s;
}

} // namespace

bool VWebViewDebugFlag::IsEnableWebDebug()
{
    return hostsim::withLock(extension(), [](ExtensionState &s) { return s.webDebug; });
}

namespace hostsim {

void setWebDebugEnabled(bool on) { storeLocked(extension(), &ExtensionState::webDebug, on); }

} // namespace hostsim
