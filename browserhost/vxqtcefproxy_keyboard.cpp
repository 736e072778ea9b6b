/*
 * Relays key and focus notices to the private object, dropping them once it is gone;
 * isActiveWindow() must return something, so it has a fallback.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnPreKeyBoardEvent(int modifiers, int keyCode, int type)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPreKeyBoardEvent(modifiers, keyCode, type);
}

void VxQtCefProxy::OnKeyBoardEvent(int modifiers, int keyCode, int type)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnKeyBoardEvent(modifiers, keyCode, type);
}

void VxQtCefProxy::OnRecordFocusWnd(bool focused)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->recordFocusWnd(focused);
}

bool VxQtCefProxy::isActiveWindow()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        return p->isActiveWindow();
    // Without a private there is no web view whose window could be active.
    return false;
}
