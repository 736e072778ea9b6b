#pragma once
// The host's browser-engine service.

#include "hostapi/vbase/export.h"
#include "hostapi/vbase/unknown.h"

struct IJSApiCefService;

// Null while the host runs no engine service.
extern "C" VHOST_API IJSApiCefService *GetJSApiCefService();
