#include "browserhost/vxqtcefproxy.h"
#include "osr/ivcefosrviewhandler.h"
#include "osr/vxcefosrview.h"

#include "webview/vxcefwebview_private.h"

#include <QImage>
#include <QMimeData>

#include <memory>
#include <utility>
#include <vector>

void VxQtCefProxy::OnDragEnter(QStringList fileNames)
{
    forwardAndWait("OnDragEnter", [&](VxCefWebViewPrivate *p) { p->OnDragEnter(fileNames); });
}

// Off-screen notices go to the handler attached to the web view's
// off-screen view (through its delegate) while the private is alive; one
// set with setOsrViewHandler stands in while none is attached. Otherwise
// they end here.
IVCefOsrViewHandler *VxQtCefProxy::osrViewHandler() const
{
    VxCefWebViewPrivate *p = alivePrivate();
    if (!p)
        return nullptr;
    if (const std::shared_ptr<VCefOsrViewDelegate> delegate = p->getCefOsrViewDelegate())
        if (IVCefOsrViewHandler *h = delegate->handler())
            return h;
    return m_osrViewHandler;
}

void VxQtCefProxy::OnPaint(bool isPopup, std::vector<std::pair<QRect, QImage> > frames, bool fullFrame)
{
    if (IVCefOsrViewHandler *h = osrViewHandler())
        h->OnPaint(isPopup, frames, fullFrame);
}

void VxQtCefProxy::OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds)
{
    if (IVCefOsrViewHandler *h = osrViewHandler())
        h->OnImeCompositionRangeChanged(from, to, bounds);
}

void VxQtCefProxy::OnVirtualKeyboardRequested(int inputMode)
{
    if (IVCefOsrViewHandler *h = osrViewHandler())
        h->OnVirtualKeyboardRequested(inputMode);
}

void VxQtCefProxy::OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps)
{
    if (IVCefOsrViewHandler *h = osrViewHandler()) {
        h->OnStartDragging(mimeData, allowedOps);
        return;
    }
    // The receiver takes the data over; with none it would leak.
    delete mimeData;
}

void VxQtCefProxy::OnUpdateDragCursor(int operation)
{
    if (IVCefOsrViewHandler *h = osrViewHandler())
        h->OnUpdateDragCursor(operation);
}

void VxQtCefProxy::OnFocusedNodeChanged(bool editable)
{
    if (IVCefOsrViewHandler *h = osrViewHandler())
        h->OnFocusedNodeChanged(editable);
}
