// The off-screen view's set-up, its direct setters, the delegate and the
// base of the view handler. Input conversion is in vxcefosrinput.cpp.

#include "osr/vxcefosrview.h"

#include "osr/ivcefosrviewhandler.h"
#include "osr/vxcefosrhandler.h"
#include "osr/vxcefosrwidget.h"

#include <QMimeData>
#include <QWidget>

// ---- IVCefOsrViewHandler ----

IVCefOsrViewHandler::~IVCefOsrViewHandler()
{
    // The view's setHandler(nullptr) finds this handler still attached, clears its view pointer
    // and then drops its own m_handler. Both links go in one call, so the view can't send a notice
    // to a freed handler. A null view means the link was already cut from the other side.
    if (view)
        view->setHandler(nullptr);
}

// Empty bodies let a subclass override just the notices it acts on.
void IVCefOsrViewHandler::OnPaint(bool, VxOsrFrameList &, bool) {}
void IVCefOsrViewHandler::OnImeCompositionRangeChanged(int, int, QList<QRect>) {}
void IVCefOsrViewHandler::OnCursorChange(int) {}
void IVCefOsrViewHandler::OnVirtualKeyboardRequested(int) {}
// The data is the handler's: one that does not run a drag frees it.
void IVCefOsrViewHandler::OnStartDragging(QMimeData *mimeData, Qt::DropActions) { delete mimeData; }
void IVCefOsrViewHandler::OnUpdateDragCursor(int) {}
void IVCefOsrViewHandler::OnFocusedNodeChanged(bool) {}

// ---- VxCefOsrView ----

VxCefOsrView::VxCefOsrView() = default;

VxCefOsrView::~VxCefOsrView()
{
    // Cuts both links to this view before it goes: the handler's back pointer and the widget's
    // m_view. The widget itself is not deleted here; it may also be gone already, in which case
    // the QPointer is null and the cast gives null.
    if (m_handler)
        m_handler->view = nullptr;
    if (auto *w = qobject_cast<VxCefOsrWidget *>(m_widget.data()))
        w->detachView(this);
}

QWidget *VxCefOsrView::hasWidget() { return m_widget.data(); }

void VxCefOsrView::setHandler(IVCefOsrViewHandler *handler)
{
    // The old handler forgets this view: its destructor would otherwise
    // detach whichever handler is attached then, or reach a dead view.
    if (m_handler && m_handler != handler && m_handler->view == this)
        m_handler->view = nullptr;
    if (handler)
        handler->view = this;
    m_handler = handler;
}

// Null until setOsrHandler() has supplied a holder that carries a handler; the setters that reach
// the engine test for it first.
VxCefOsrHandler *VxCefOsrView::engineHandler() const { return m_holder ? m_holder->get() : nullptr; }

void VxCefOsrView::setOsrHandler(const vbase::qz_comptr<HandlerHolder> &holder) { m_holder = holder; }

void VxCefOsrView::setViewRect(const QRect &physical)
{
    // No copy is kept here: a rectangle set while there is no engine handler is not sent later.
    if (VxCefOsrHandler *h = engineHandler())
        h->setViewRect(physical);
}

void VxCefOsrView::setScreenPoint(const QPoint &global)
{
    if (VxCefOsrHandler *h = engineHandler())
        h->setScreenPoint(global);
}

void VxCefOsrView::setDeviceScaleFactor(double scale)
{
    // The comparison is false for NaN as well as for 0 and negatives, so these become 1.0, while
    // 1.25 is kept. The result is stored even without an engine handler, because scale() reads it.
    m_scale = scale > 0 ? scale : 1.0;
    if (VxCefOsrHandler *h = engineHandler())
        h->setDeviceScaleFactor(float(m_scale));
}

void VxCefOsrView::setForwardLeave(bool forward)
{
    if (forward == m_forwardLeave)
        return;
    // Kept in the view too, so a widget created later still gets it from createOsrWidget().
    m_forwardLeave = forward;
    if (auto *w = qobject_cast<VxCefOsrWidget *>(m_widget.data()))
        w->setForwardLeave(forward);
}

void VxCefOsrView::setUseCustomScale(bool use)
{
    m_useCustomScale = use;
    if (VxCefOsrHandler *h = engineHandler())
        h->setUseCustomScale(use);
}

void VxCefOsrView::setDropMismatchedFrames(bool drop)
{
    if (VxCefOsrHandler *h = engineHandler())
        h->setDropMismatchedFrames(drop);
}

void VxCefOsrView::createOsrWidget(QWidget *parent)
{
    if (hasWidget())
        return;
    auto *widget = new VxCefOsrWidget(parent);
    // The widget attaches its own handler to this view here, displacing one set before, so this
    // must precede any event the widget should pass on.
    widget->setView(this);
    widget->setHost(parent);
    if (parent)
        widget->resize(parent->size());
    widget->setForwardLeave(m_forwardLeave);
    // A child made under a shown parent stays hidden until shown; the host
    // mirroring only starts with the parent's next show.
    if (parent && parent->isVisible())
        widget->show();
    // Assigned last: a show() above already calls into this view through the widget's Show event,
    // and hasWidget() is still null at that time.
    m_widget = widget;
}

// ---- VCefOsrViewDelegate ----

VCefOsrViewDelegate::VCefOsrViewDelegate(VxCefOsrView *view) : m_view(view) {}

// After setView(nullptr) the delegate stays usable for whoever holds it: pointer getters give
// null, setters do nothing and event calls return false.
IVCefOsrViewHandler *VCefOsrViewDelegate::handler() { return m_view ? m_view->handler() : nullptr; }
QWidget *VCefOsrViewDelegate::hasWidget() { return m_view ? m_view->hasWidget() : nullptr; }

// The do/while makes the expansion one statement, so the semicolon after it fits anywhere a
// statement does.
#define VX_DELEGATE_VOID(call)                                                                                     \
    do {                                                                                                           \
        if (m_view)                                                                                                \
            m_view->call;                                                                                          \
    } while (false)
// Expands to a whole return statement, so it must be the last thing in a body. False tells the
// caller the event was not taken.
#define VX_DELEGATE_BOOL(call) return m_view ? m_view->call : false

void VCefOsrViewDelegate::setHandler(IVCefOsrViewHandler *handler) { VX_DELEGATE_VOID(setHandler(handler)); }
void VCefOsrViewDelegate::setViewRect(const QRect &physical) { VX_DELEGATE_VOID(setViewRect(physical)); }
void VCefOsrViewDelegate::setScreenPoint(const QPoint &global) { VX_DELEGATE_VOID(setScreenPoint(global)); }
void VCefOsrViewDelegate::setDeviceScaleFactor(double scale) { VX_DELEGATE_VOID(setDeviceScaleFactor(scale)); }
void VCefOsrViewDelegate::setForwardLeave(bool forward) { VX_DELEGATE_VOID(setForwardLeave(forward)); }
void VCefOsrViewDelegate::setUseCustomScale(bool use) { VX_DELEGATE_VOID(setUseCustomScale(use)); }
void VCefOsrViewDelegate::setDropMismatchedFrames(bool drop) { VX_DELEGATE_VOID(setDropMismatchedFrames(drop)); }
bool VCefOsrViewDelegate::mouseEvent(QMouseEvent *event) { VX_DELEGATE_BOOL(mouseEvent(event)); }
bool VCefOsrViewDelegate::keyEvent(QKeyEvent *event) { VX_DELEGATE_BOOL(keyEvent(event)); }
bool VCefOsrViewDelegate::touchEvent(QTouchEvent *event) { VX_DELEGATE_BOOL(touchEvent(event)); }
bool VCefOsrViewDelegate::focusEvent(bool focused) { VX_DELEGATE_BOOL(focusEvent(focused)); }
bool VCefOsrViewDelegate::resizeEvent(const QSize &logical) { VX_DELEGATE_BOOL(resizeEvent(logical)); }
bool VCefOsrViewDelegate::visibilityChanged(bool visible) { VX_DELEGATE_BOOL(visibilityChanged(visible)); }
bool VCefOsrViewDelegate::wheelEvent(QWheelEvent *event) { VX_DELEGATE_BOOL(wheelEvent(event)); }
bool VCefOsrViewDelegate::dragEnterEvent(QDragEnterEvent *event) { VX_DELEGATE_BOOL(dragEnterEvent(event)); }
bool VCefOsrViewDelegate::dragMoveEvent(QDragMoveEvent *event) { VX_DELEGATE_BOOL(dragMoveEvent(event)); }
bool VCefOsrViewDelegate::dragLeaveEvent(QDragLeaveEvent *event) { VX_DELEGATE_BOOL(dragLeaveEvent(event)); }
bool VCefOsrViewDelegate::dropEvent(QDropEvent *event) { VX_DELEGATE_BOOL(dropEvent(event)); }
bool VCefOsrViewDelegate::dragSourceEnded(const QPoint &position, Qt::DropAction action)
{
    VX_DELEGATE_BOOL(dragSourceEnded(position, action));
}
bool VCefOsrViewDelegate::leaveEvent() { VX_DELEGATE_BOOL(leaveEvent()); }
bool VCefOsrViewDelegate::inputMethodEvent(QInputMethodEvent *event) { VX_DELEGATE_BOOL(inputMethodEvent(event)); }

#undef VX_DELEGATE_VOID
#undef VX_DELEGATE_BOOL
