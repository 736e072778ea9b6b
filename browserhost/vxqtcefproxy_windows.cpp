/*
 * Forwards window messages of the browser's two widget windows to the private through separate
 * methods, keeping the source apart; they are dropped once it is gone.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnChromeWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeWidgetWinMessage(window, message, wParam, lParam);
}

void VxQtCefProxy::OnChromeRenderWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeRenderWidgetWinMessage(window, message, wParam, lParam);
}
