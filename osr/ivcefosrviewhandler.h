#pragma once
// The Qt-side sink of an off-screen view: what the engine sends back
// besides input answers. Called on the Qt thread by the proxy's off-screen
// slots; owned by whoever made it.

#include "osr/vxcefosrtypes.h"

#include <QList>
#include <QRect>
#include <Qt>

class QMimeData;

class IVCefOsrViewHandler {
public:
    // frames apply in order; fullFrame: the first part is a whole new frame.
    virtual void OnPaint(bool isPopup, VxOsrFrameList frames, bool fullFrame) = 0;
    virtual void OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds) = 0;
    virtual void OnCursorChange(int engineCursorType) = 0;
    virtual void OnVirtualKeyboardRequested(int inputMode) = 0;
    // Takes ownership of mimeData.
    virtual void OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps) = 0;
    virtual void OnUpdateDragCursor(int operation) = 0;
    virtual void OnFocusedNodeChanged(bool editable) = 0;

protected:
    ~IVCefOsrViewHandler() = default;
};
