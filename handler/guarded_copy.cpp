/*
 * Copies memory after first asking whether a simulated fault is pending. A test arms a code and a
 * count under the mutex, and a guardedCopy call uses up one fault even when it has zero bytes or
 * null pointers.
 */
#include "handler/guarded_copy.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex g_faultMutex;
DWORD g_faultCode = 0;
int g_faultTimes = 0;

DWORD takeFault()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (!g_faultCode || g_faultTimes == 0)
        return 0;
    const DWORD code = g_faultCode;
    // A positive count runs down, so times = 2 hits two copies; a negative count stays until the
    // switch is set again.
    if (g_faultTimes > 0 && --g_faultTimes == 0)
        g_faultCode = 0;
    return code;
}
} // namespace

void simulateGuardedCopyFault(DWORD code, int times)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faultCode = code;
    g_faultTimes = code ? times : 0;
}

bool guardedCopy(void *destination, const void *source, size_t n)
{
    if (const DWORD fault = takeFault()) {
        if (fault == 0xC0000005u || fault == 0xC0000006u)
            return false;
        throw GuardedCopyException{fault};
    }
    if (n == 0)
        return true;
    if (!destination || !source)
        return false;
    std::memmove(destination, source, n);
    return true;
}
