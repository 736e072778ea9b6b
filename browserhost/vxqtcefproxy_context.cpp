/*
 * Lets the private edit the request headers while the caller waits; without a private they stay
 * unchanged.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnGetCustomHeader(QUrl url, QMap<QString, QString> &headers)
{
    forwardAndWait("OnGetCustomHeader", [&](VxCefWebViewPrivate *p) { p->OnGetCustomHeader(url, headers); });
}
