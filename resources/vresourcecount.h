#pragma once
// Live count of the resource side's counted objects (handlers, factories,
// the manager wrapper), so a closed web view can be seen to leave none.

namespace vres {
void objectMade();
void objectGone();
int liveObjects();
} // namespace vres
