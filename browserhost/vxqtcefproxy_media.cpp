/*
 * Hands a page's request for media access to the private, with the requestId that identifies it;
 * without a private nothing is forwarded.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnRequestMediaAccessPermission(bool isMainFrame, qlonglong frameId, QString origin,
                                                  uint permissions, int requestId)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRequestMediaAccessPermission(isMainFrame, frameId, origin, permissions, requestId);
}
