#pragma once
// The host's browser-engine service.

#include "hostapi/cef_service.h"
#include "hostapi/vbase/export.h"
#include "hostapi/vbase/unknown.h"

// The running engine service, or null while the host runs no engine. The
// pointer is borrowed: never released.
extern "C" VHOST_API IJSApiCefService *GetJSApiCefService();
