// Resource requests: the request-handler chain, the per-request callbacks
// (one body serves the client and the request handler), proxy
// authentication and the local resource manager.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::GetResourceRequestHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                IJSApiCefRequest *request, bool isNavigation,
                                                bool isDownload, const QString &requestInitiator,
                                                bool *disableDefaultHandling,
                                                IJSApiCefResourceRequestHandler **out)
{
    vxRequireIOThread();
    return VJSCefClientDefault::GetResourceRequestHandler(browser, frame, request, isNavigation,
                                                          isDownload, requestInitiator,
                                                          disableDefaultHandling, out);
}

HRESULT VxCefHandler::OnResourceLoadComplete(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                             IJSApiCefResponse *, int32_t, int64_t)
{
    vxRequireIOThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnBeforeResourceLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           IJSApiCefRequest *request,
                                           IJSApiCefRequestCallback *callback, int32_t *returnValue)
{
    vxRequireIOThread();
    return VJSCefClientDefault::OnBeforeResourceLoad(browser, frame, request, callback, returnValue);
}

HRESULT VxCefHandler::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefRequest *request, IJSApiCefResourceHandler **out)
{
    vxRequireIOThread();
    return VJSCefClientDefault::GetResourceHandler(browser, frame, request, out);
}

HRESULT VxCefHandler::GetAuthCredentials(IJSApiCefBrowser *browser, const QString &originUrl,
                                         bool isProxy, const QString &host, int32_t port,
                                         const QString &realm, const QString &scheme,
                                         IJSApiCefAuthCallback *callback, bool *handled)
{
    vxRequireIOThread();
    return VJSCefClientDefault::GetAuthCredentials(browser, originUrl, isProxy, host, port, realm,
                                                   scheme, callback, handled);
}

HRESULT VxCefHandler::GetCookieAccessFilter(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                            IUnknown **)
{
    vxRequireIOThread();
    return S_OK;
}

HRESULT VxCefHandler::OnResourceRedirect(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                         IJSApiCefResponse *, QString &)
{
    vxRequireIOThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnResourceResponse(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                         IJSApiCefResponse *, bool *redirectOrRetry)
{
    vxRequireIOThread();
    if (redirectOrRetry)
        *redirectOrRetry = false;
    return S_OK;
}

HRESULT VxCefHandler::GetResourceResponseFilter(IJSApiCefBrowser *, IJSApiCefFrame *,
                                                IJSApiCefRequest *, IJSApiCefResponse *, IUnknown **)
{
    vxRequireIOThread();
    return S_OK;
}

HRESULT VxCefHandler::EnsureLocalResourceManager()
{
    return E_NOTIMPL;
}

bool VxCefHandler::addDataProviders(const VxDataProviderList &)
{
    return false;
}

bool VxCefHandler::addFileMappings(const VxFileMappingList &, int)
{
    return false;
}

bool VxCefHandler::removeFileMappings(const QStringList &)
{
    return false;
}

HRESULT VxCefHandler::clearLocalResources()
{
    // Clearing changes nothing in the manager.
    return S_OK;
}
