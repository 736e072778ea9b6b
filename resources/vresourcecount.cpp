/*
 * Keeps one process-wide atomic counter, so objects may come and go on different threads without a
 * lock.
 */
#include "resources/vresourcecount.h"

#include <atomic>

namespace vres {
namespace {
std::atomic<int> g_live{0};
} // namespace

void objectMade() { g_live.fetch_add(1, std::memory_order_relaxed); }
void objectGone() { g_live.fetch_sub(1, std::memory_order_relaxed); }
int liveObjects() { return g_live.load(std::memory_order_acquire); }
} // namespace vres
