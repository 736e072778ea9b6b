/*
 * Passes download offers and progress to the web view's private object together with their
 * callbacks; once alivePrivate() returns null, a notice ends here and its callback is not touched.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnBeforeDownload(VxWebViewDownloadItem item, QString suggestedName,
                                    QSharedPointer<VxWebViewBeforeDownloadCallback> callback)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeDownload(item, suggestedName, callback);
}

void VxQtCefProxy::OnDownloadUpdated(VxWebViewDownloadItem item, QSharedPointer<VxWebViewDownloadItemCallback> callback)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnDownloadUpdated(item, callback);
}
