#pragma once
// The host's browser-engine service.

#include "hostapi/cef_service.h"
#include "base/export.h"
#include "base/unknown.h"

// The running engine service, or null while the host runs no engine. The
// pointer is borrowed: never released.
extern "C" VHOST_API IJSApiCefService *GetJSApiCefService();
