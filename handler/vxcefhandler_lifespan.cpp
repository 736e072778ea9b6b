// Browser life span.
#include "handler/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnAfterCreated(IJSApiCefBrowser *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::DoClose(IJSApiCefBrowser *browser, bool *first, bool *second)
{
    vxRequireUIThread();
    return VJSCefClientDefault::DoClose(browser, first, second);
}

HRESULT VxCefHandler::OnBeforeClose(IJSApiCefBrowser *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnBrowserException(int32_t)
{
    // Makes no thread assertion.
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnBrowserCreated()
{
    return E_NOTIMPL;
}

void VxCefHandler::removeBrowser()
{
}

bool VxCefHandler::traceBrowser(IJSApiCefBrowser *, const char *, const wchar_t *)
{
    return true;
}
