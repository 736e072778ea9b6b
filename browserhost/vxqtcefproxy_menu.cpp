/*
 * Relays the end of a PDF print and the steps of a context menu (filling, running, command) to the
 * private, which receives the engine's own parameter, model and callback objects.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnPdfPrintFinished(QString path, bool ok)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPdfPrintFinished(path, ok);
}

void VxQtCefProxy::OnBeforeContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeContextMenu(params, model);
}

void VxQtCefProxy::RunContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model,
                                  CefRunContextMenuCallbackRefPtr callback)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRunContextMenu(params, model, callback);
}

bool VxQtCefProxy::OnContextMenuCommand(CefContextMenuParamsRefPtr params, int commandId, int eventFlags)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        return p->OnContextMenuCommand(params, commandId, eventFlags);
    // False reports the command as not handled, which in CEF leaves it to the default handling.
    return false;
}
