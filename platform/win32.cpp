#include "platform/win32.h"

// The window model and the system-service stand-ins grow here as the
// module needs them.
