#pragma once
// Test control of the host runtime's leak-detector switch
// (vrt::isVldTurnedOn). The module never includes this file.

#include "base/export.h"

namespace hostsim {

VHOST_API void setVldTurnedOn(bool on);  // default false

} // namespace hostsim
