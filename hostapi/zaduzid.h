#pragma once
// The host's lite library: script core, browser creation with the script
// API, the web-view trace and feature bits. (GetJSApiCefService, the engine
// service, is declared in hostapi/jsapicef_service.h.)

#include "hostapi/cef_records.h"
#include "hostapi/ilumjscore.h"
#include "base/export.h"
#include "hostapi/webview_trace.h"

#include <QString>

#include <cstdint>

namespace zaduzid {

// Null when the host runs no script core; then every script-core step is
// skipped.
VHOST_API ILUMJSCore *GetLUMJSCore();
// Tears the script core down; a second call is accepted and does nothing.
VHOST_API void DestroyLUMJSCore();
// Null when the host application runs no application service.
VHOST_API IVJSOrvAppService *GetJSOrvAppService();

// Starts creating a browser; it arrives later through the client's
// OnAfterCreated. The root information is taken over.
VHOST_API int32_t CreateWebBrowserWithJSApi(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client,
                                            const QString &url, const JSApiBrowserSettings &settings,
                                            ApiRootInfo &&rootInfo,
                                            IJSApiCefRequestContext *requestContext,
                                            IJSApiCefMessageRouterBrowserSideHandler *routerHandler,
                                            bool jsApiClientMode, IVJSLocalHandler *localHandler,
                                            IJSApiBrowsersGroup *browsersGroup, int clientMode);

// The web-view trace of that name (the module asks with an empty name), or
// null: then nothing is reported.
VHOST_API IVJSWebviewTrace *GetWebviewTrace(const QString &name);

// True when the host library has every one of the given feature bits.
VHOST_API bool isSupported(uint64_t features);

// The host library's code of the running operating system.
VHOST_API int getOSVersion();

} // namespace zaduzid
