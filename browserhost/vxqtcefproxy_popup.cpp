/*
 * Asks the private for a container clone and tells it of popup windows; the first needs a result,
 * so it waits.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

bool VxQtCefProxy::cloneContainerWaiting(const QString &name)
{
    // Stays false if the lambda is never run.
    bool waiting = false;
    forwardAndWait("cloneContainerWaiting", [&](VxCefWebViewPrivate *p) { waiting = p->cloneContainerWaiting(name); });
    return waiting;
}

void VxQtCefProxy::OnPopupWindow(QString url, qlonglong frameId, VxWebViewWindowOpenDisposition disposition)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPopupWindow(url, frameId, disposition);
}
