// Display, renderer-state and identity callbacks.
#include "handler/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnMainResourceVerificationFailed(const QString &)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnRenderViewReady(IJSApiCefBrowser *)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnRenderProcessTerminated(IJSApiCefBrowser *, int32_t)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnOpenURLFromTab(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       const QString &url, int32_t disposition, bool userGesture,
                                       bool *handled)
{
    return VJSCefClientDefault::OnOpenURLFromTab(browser, frame, url, disposition, userGesture, handled);
}

HRESULT VxCefHandler::OnTitleChange(IJSApiCefBrowser *, const QString &)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnFaviconURLChange(IJSApiCefBrowser *, const std::vector<QString> &)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnFullscreenModeChange(IJSApiCefBrowser *, bool)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnConsoleMessage(IJSApiCefBrowser *browser, int32_t level, const QString &message,
                                       const QString &source, int32_t line, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnConsoleMessage(browser, level, message, source, line, handled);
}

HRESULT VxCefHandler::OnFindResult(IJSApiCefBrowser *, int32_t, int32_t, const JSApiRect &, int32_t, bool)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnGetApiIntegrity(int32_t *out)
{
    return VJSCefClientDefault::OnGetApiIntegrity(out);
}

HRESULT VxCefHandler::OnGetTraceId(QString *out)
{
    return VJSCefClientDefault::OnGetTraceId(out);
}

HRESULT VxCefHandler::OnGetAppId(QString *out)
{
    return VJSCefClientDefault::OnGetAppId(out);
}

HRESULT VxCefHandler::OnGetBrowserWindowInfo(QString *className, bool *offscreen, bool *notMode1,
                                             bool *createWindow)
{
    return VJSCefClientDefault::OnGetBrowserWindowInfo(className, offscreen, notMode1, createWindow);
}
