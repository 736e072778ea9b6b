#pragma once
// An off-screen view as the widget and the host drive it: Qt input in,
// geometry and state changes; the view turns them into engine input posted
// to engine thread 0. Qt thread only. Not reference-counted.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class IVCefOsrViewHandler;
class QWidget;
class QMouseEvent;
class QKeyEvent;
class QTouchEvent;
class QWheelEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
class QInputMethodEvent;

class IVCefOsrView {
public:
    virtual IVCefOsrViewHandler *handler() { return m_handler; }
    virtual QWidget *hasWidget() = 0;
    virtual void setHandler(IVCefOsrViewHandler *handler) = 0;
    virtual void setViewRect(const QRect &physical) = 0;
    virtual void setScreenPoint(const QPoint &global) = 0;
    virtual void setDeviceScaleFactor(double scale) = 0;
    virtual void setForwardLeave(bool forward) = 0;
    virtual void setUseCustomScale(bool) {}
    virtual bool mouseEvent(QMouseEvent *event) = 0;
    virtual bool keyEvent(QKeyEvent *event) = 0;
    virtual bool touchEvent(QTouchEvent *event) = 0;
    virtual bool focusEvent(bool focused) = 0;
    virtual bool resizeEvent(const QSize &logical) = 0;
    virtual bool visibilityChanged(bool visible) = 0;
    virtual bool wheelEvent(QWheelEvent *event) = 0;
    virtual bool dragEnterEvent(QDragEnterEvent *event) = 0;
    virtual bool dragMoveEvent(QDragMoveEvent *event) = 0;
    virtual bool dragLeaveEvent(QDragLeaveEvent *event) = 0;
    virtual bool dropEvent(QDropEvent *event) = 0;
    virtual bool dragSourceEnded(const QPoint &position, Qt::DropAction action) = 0;
    virtual bool leaveEvent() = 0;
    virtual bool inputMethodEvent(QInputMethodEvent *event) = 0;
    virtual void setDropMismatchedFrames(bool drop) = 0;

protected:
    // Deleted only as its concrete type.
    ~IVCefOsrView() = default;

    IVCefOsrViewHandler *m_handler = nullptr;
};
