#pragma once
// Thread assertions that open the engine callbacks of the client handler and
// the browser host's thread-0 entry points. The service checks and counts a
// wrong thread; the result is not used.

#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"

inline void vxRequireUIThread()
{
    if (IJSApiCefService *service = GetJSApiCefService())
        service->RequireUIThread();
}

inline void vxRequireIOThread()
{
    if (IJSApiCefService *service = GetJSApiCefService())
        service->RequireIOThread();
}
