// The host runtime's leak-detector switch.
#include "hostapi/vrt.h"
#include "hostsim/testing_vld.h"

#include <atomic>

namespace {
std::atomic<bool> g_vldOn{false};
} // namespace

namespace vrt {
bool isVldTurnedOn() { return g_vldOn.load(); }
} // namespace vrt

namespace hostsim {
void setVldTurnedOn(bool on) { g_vldOn.store(on); }
} // namespace hostsim
