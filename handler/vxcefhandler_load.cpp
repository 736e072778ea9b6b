// Page load callbacks.
#include "handler/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnLoadingStateChange(IJSApiCefBrowser *, bool, bool, bool)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnLoadStart(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t)
{
    // Makes no thread assertion.
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnLoadEnd(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnLoadError(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t, const QString &,
                                  const QString &)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}
