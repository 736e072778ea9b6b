#pragma once
// The Qt-side sink of an off-screen view: what the engine sends back
// besides input answers. Called on the Qt thread by the proxy's off-screen
// slots; owned by whoever made it. A host that draws frames itself derives
// from it and attaches it through the view's delegate.

#include "osr/vxcefosrtypes.h"

#include <QList>
#include <QRect>
#include <Qt>

class QMimeData;
class IVCefOsrView;

class IVCefOsrViewHandler {
public:
    // Detaches from the view, so the view never points at a dead handler.
    virtual ~IVCefOsrViewHandler();

    // frames apply in order; fullFrame: the first part is a whole new frame.
    virtual void OnPaint(bool isPopup, VxOsrFrameList &frames, bool fullFrame);
    virtual void OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds);
    virtual void OnCursorChange(int engineCursorType);
    virtual void OnVirtualKeyboardRequested(int inputMode);
    // Takes ownership of mimeData.
    virtual void OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps);
    virtual void OnUpdateDragCursor(int operation);
    virtual void OnFocusedNodeChanged(bool editable);

    // Set by IVCefOsrView::setHandler; not owned.
    IVCefOsrView *view = nullptr;
};
