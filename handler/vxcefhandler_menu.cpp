// Context menus and PDF printing.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnBeforeContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *,
                                          IJSApiCefContextMenuParams *, IJSApiCefMenuModel *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::RunContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model,
                                     IJSApiCefRunContextMenuCallback *callback, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::RunContextMenu(browser, frame, params, model, callback, handled);
}

HRESULT VxCefHandler::OnContextMenuCommand(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           IJSApiCefContextMenuParams *params, int32_t commandId,
                                           int32_t eventFlags, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnContextMenuCommand(browser, frame, params, commandId, eventFlags,
                                                     handled);
}

HRESULT VxCefHandler::OnPdfPrintFinished(const QString &, bool)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}
