#pragma once
// The client handler's memory copy that survives a faulting source.

#include "platform/win32.h"

#include <cstddef>

// Copies n bytes; false when reading the source faults (an access violation
// or an in-page error). On this platform a plain copy.
bool guardedCopy(void *destination, const void *source, size_t n);

// A structured exception other than the two the guarded copy absorbs.
struct GuardedCopyException {
    DWORD code;
};
// Test switch: the next guarded copies raise the given exception code
// (0 = none). 0xC0000005 and 0xC0000006 make the copy fail; any other code
// is thrown as GuardedCopyException.
void simulateGuardedCopyFault(DWORD code, int times = 1);
