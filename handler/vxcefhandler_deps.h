#pragma once
// Complete declarations the handler's state needs to be destroyed: the
// engine objects it holds, the cookie record of the early-cookie list and
// the host's download record of a held download. Each comes from its own
// header; where that header is not part of the build yet, a minimal
// declaration of the same name keeps the handler buildable on its own.

#include "hostapi/cef_forward.h"
#include "hostapi/vbase/unknown.h"

#if __has_include("hostapi/cef_objects.h")
#include "hostapi/cef_objects.h"
#else
struct IJSApiCefBrowser : IUnknown {};
struct IJSApiCefFrame : IUnknown {};
struct IJSApiCefRequest : IUnknown {};
struct IJSApiCefCookieManager : IUnknown {};
struct IJSApiCefBeforeDownloadCallback : IUnknown {};
struct IJSApiCefMediaAccessCallback : IUnknown {};
struct IJSApiCefMessageRouterBrowserSide : IUnknown {};
struct IJSApiCefResourceRequestHandlerChain : IUnknown {};
#endif

#if __has_include("hostapi/cef_service.h")
#include "hostapi/cef_service.h"
#elif !__has_include("hostapi/cef_objects.h")
struct IJSApiCefLock : IUnknown {};
#endif

#if __has_include("hostapi/cef_records.h")
#include "hostapi/cef_records.h"
#else
struct JSApiCookie {};
#endif

#if __has_include("hostapi/webview_values.h")
#include "hostapi/webview_values.h"
#else
struct VxWebViewDownloadItem {};
#endif
