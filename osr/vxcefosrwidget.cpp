// The off-screen widget: frames composed in place, only what changed
// repainted, Qt input handed to the view, engine notices applied.

#include "osr/vxcefosrwidget.h"

#include "hostapi/host_app.h"
#include "hostapi/vrt.h"
#include "osr/ivcefosrview.h"
#include "osr/vxcefosrdragdata.h"
#include "osr/vxcefosrview.h"

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// Holds the drag runner in a function-local static. It is empty unless setDragRunnerForTest()
// filled it, and startDrag() then falls back to QDrag::exec().
VxCefOsrWidget::DragRunner &dragRunner()
{
    static VxCefOsrWidget::DragRunner runner;
    return runner;
}

// Floor and ceiling rather than a cast, which would go towards zero: -1 at 1.5 is -0.67 and must
// floor to -1, or the cover would miss that pixel.
int floorDiv(double v, double s) { return VxCefOsrView::toEngineInt(std::floor(v / s)); }
int ceilDiv(double v, double s) { return VxCefOsrView::toEngineInt(std::ceil(v / s)); }

// The logical rectangle covering a physical one at scale s. At the real
// scale, not its integer part: at 1.5 logical and physical pixels differ,
// and an integer factor would repaint the wrong place and leave odd pixels
// stale.
QRect logicalCover(const QRect &physical, double s)
{
    // Left and top round down, right and bottom round up, each from the physical edge. Physical x
    // 10 with width 5 at 1.5 spans 6.67 to 10, giving left 6, right 10 and width 4.
    const int left = floorDiv(physical.x(), s);
    const int top = floorDiv(physical.y(), s);
    const int right = ceilDiv(double(physical.x()) + physical.width(), s);
    const int bottom = ceilDiv(double(physical.y()) + physical.height(), s);
    return QRect(left, top, right - left, bottom - top);
}

// Qt 5's painter maps a device pixel ratio below 1 as if it were 1, so
// logical pixels would land on device pixels and only a corner of the frame
// would show, magnified; below 1 the widget scales its painter itself.
void scaleBelowOne(QPainter &painter)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The transform test keeps the ratio from being applied twice when the painter already maps by
    // it. At 0.8 a logical width of 100 then covers 80 device pixels.
    if (ratio < 1 && ratio > 0 && qFuzzyCompare(painter.deviceTransform().m11(), 1.0))
        painter.scale(ratio, ratio);
}

} // namespace

// ---- VxCefOsrWidgetHandler ----

void VxCefOsrWidgetHandler::OnPaint(bool isPopup, VxOsrFrameList &frames, bool fullFrame)
{
    if (m_widget)
        m_widget->onPaint(frames, isPopup, fullFrame);
}

void VxCefOsrWidgetHandler::OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds)
{
    if (m_widget)
        m_widget->setImeRect(from, to, bounds);
}

void VxCefOsrWidgetHandler::OnCursorChange(int engineCursorType)
{
    if (m_widget)
        m_widget->setCursorShape(cursorTypeToShape(engineCursorType));
}

void VxCefOsrWidgetHandler::OnVirtualKeyboardRequested(int inputMode)
{
    if (m_widget)
        m_widget->onVirtualKeyboardRequested(inputMode);
}

void VxCefOsrWidgetHandler::OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps)
{
    // Ownership of the data passes to the widget, whose startDrag() gives it to a QDrag; without a
    // widget it has to be freed here or it would leak.
    if (m_widget)
        m_widget->startDrag(mimeData, allowedOps);
    else
        delete mimeData;
}

void VxCefOsrWidgetHandler::OnUpdateDragCursor(int operation)
{
    if (m_widget)
        m_widget->setCursorShape(dragOperationToCursorShape(operation));
}

void VxCefOsrWidgetHandler::OnFocusedNodeChanged(bool editable)
{
    if (m_widget)
        m_widget->onFocusedNodeChanged(editable);
}

// ---- VxCefOsrWidget ----

VxCefOsrWidget::VxCefOsrWidget(QWidget *parent) : QWidget(parent), m_frame(std::make_shared<QImage>())
{
    // Queued connections need the argument type of contentChanged() registered under this name;
    // the static makes it happen once for all widgets.
    static const int registered = qRegisterMetaType<std::shared_ptr<const QImage>>("std::shared_ptr<const QImage>");
    (void)registered;
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAcceptDrops(true);
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("osrWidget"));
    setHandler(std::make_unique<VxCefOsrWidgetHandler>());
    // A frame that may not be shown yet is asked for again a little later,
    // not from inside paintEvent (which would spin).
    m_retryPaint.setSingleShot(true);
    m_retryPaint.setInterval(16);
    connect(&m_retryPaint, &QTimer::timeout, this, [this] { update(); });
}

VxCefOsrWidget::~VxCefOsrWidget()
{
    // The handler goes first: its base destructor takes it off the view, so no notice can reach a
    // widget that is partly destroyed.
    m_handler.reset();
    if (m_host)
        m_host->removeEventFilter(this);
}

void VxCefOsrWidget::setHandler(std::unique_ptr<VxCefOsrWidgetHandler> handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        m_handler->setWidget(this);
}

void VxCefOsrWidget::setView(IVCefOsrView *view)
{
    m_view = view;
    if (!view)
        return;
    view->setHandler(m_handler.get());
    const double k = screenScale();
    view->setViewRect(QRect(0, 0, VxCefOsrView::toEngineInt(width() * k), VxCefOsrView::toEngineInt(height() * k)));
}

void VxCefOsrWidget::detachView(IVCefOsrView *view)
{
    if (m_view == view)
        m_view = nullptr;
}

void VxCefOsrWidget::setHost(QWidget *host)
{
    if (m_host)
        m_host->removeEventFilter(this);
    if (!host)
        return;
    m_host = host;
    host->installEventFilter(this);
}

void VxCefOsrWidget::closeWidget()
{
    // The handler goes first, which detaches the view; the Close branch of event() then finds no
    // handler and hides the widget.
    m_handler.reset();
    close();
}

void VxCefOsrWidget::setBackgroundColour(uint32_t argb)
{
    m_opaque = (argb >> 24) == 0xFF;
    m_background = QColor::fromRgba(argb);
    setAttribute(Qt::WA_TranslucentBackground, !m_opaque);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // This promises Qt that each paint covers the whole region, so with an opaque colour
    // paintEvent() has to fill whatever the frame leaves bare.
    setAttribute(Qt::WA_OpaquePaintEvent, m_opaque);
}

double VxCefOsrWidget::screenScale() const
{
    // The window's own screen wins, then the screen under the widget's top left corner, then the
    // fallback scale. A result that is 0, negative, NaN or infinite becomes 1.0, so callers may
    // divide by it.
    QScreen *screen = nullptr;
    if (QWidget *w = window())
        if (QWindow *handle = w->windowHandle())
            screen = handle->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(mapToGlobal(QPoint(0, 0)));
    const double s = screen ? screen->devicePixelRatio() : m_fallbackScale;
    return s > 0 && std::isfinite(s) ? s : 1.0;
}


QSize VxCefOsrWidget::physicalSize() const
{
    const double s = screenScale();
    return QSize(VxCefOsrView::toEngineInt(std::floor(width() * s + 0.5)),
                 VxCefOsrView::toEngineInt(std::floor(height() * s + 0.5)));
}

int VxCefOsrWidget::sizeTolerance() const
{
    const double t = VLiteStyle::dpiScaled(1.0);
    return t > 0 ? VxCefOsrView::toEngineInt(t) : 0;
}

bool VxCefOsrWidget::frameMatchesSize() const
{
    const QSize want = physicalSize();
    const int t = sizeTolerance();
    // Both sides must be within the tolerance. With a wanted width of 152 and a tolerance of 1,
    // widths 151 to 153 pass.
    return std::abs(m_frame->width() - want.width()) <= t && std::abs(m_frame->height() - want.height()) <= t;
}

bool VxCefOsrWidget::isEnableUpdate(const QImage &image)
{
    if (!m_enableCustomUpdateCondition || !m_updateHost)
        return true;
    // Asked of the host's own object, not of the proxy.
    static const char method[] = "isEnableUpdate";
    // Stays true if the host has no such method, so a failed call does not block frames. The call
    // is direct because a queued one could not return a value.
    bool enabled = true;
    QMetaObject::invokeMethod(m_updateHost.data(), method, Qt::DirectConnection,
                              Q_RETURN_ARG(bool, enabled), Q_ARG(const QImage &, image));
    return enabled;
}

void VxCefOsrWidget::onPaint(VxOsrFrameList &frames, bool, bool fullFrame)
{
    if (frames.empty())
        return;
    size_t first = 0;
    // The first part of a full frame replaces the whole image, so the loop below starts at 1;
    // otherwise each part is drawn over the existing frame.
    if (fullFrame) {
        if (isEnableUpdate(frames.front().second))
            *m_frame = frames.front().second;  // shared, not copied
        update();
        first = 1;
    } else if (!isEnableUpdate(*m_frame)) {
        return;
    }
    if (first < frames.size() && !m_frame->isNull()) {
        const double s = screenScale();
        QRegion region;
        {
            // After a full frame the image may still share pixels with the caller's first part;
            // opening a painter on it detaches it, so drawing does not change the caller's image.
            QPainter painter(m_frame.get());
            // Source mode copies alpha too, so a translucent part replaces old pixels instead of
            // blending with them.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (size_t i = first; i < frames.size(); ++i) {
                const QRect &r = frames[i].first;
                region += logicalCover(r, s);
                painter.drawImage(r.topLeft(), frames[i].second, QRect(0, 0, r.width(), r.height()));
            }
        }
        if (!fullFrame)
            update(region);
    }
    // A frame of the right size ends the wait begun in onShow(), after which paintEvent() may draw
    // again.
    if (frameMatchesSize())
        m_waitingForFrame = false;
    if (!isVisible())
        m_repaintPending = true;
    // The widget's own signal, not one of the web view's: raised last, so a
    // receiver may delete the web view (and this widget) from it.
    contentChanged(std::shared_ptr<const QImage>(m_frame));
}

void VxCefOsrWidget::requestRepaintLater()
{
    // Restarting a running timer would push its deadline back, and frequent paints could keep it
    // from ever firing.
    if (!m_retryPaint.isActive())
        m_retryPaint.start();
}

void VxCefOsrWidget::paintEvent(QPaintEvent *event)
{
    const bool drawable = !m_frame->isNull() && !m_waitingForFrame && isEnableUpdate(*m_frame);
    if (!m_frame->isNull() && !drawable)
        requestRepaintLater();
    if (!drawable) {
        if (m_opaque) {
            QPainter painter(this);
            scaleBelowOne(painter);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : event->region())
                painter.fillRect(r, m_background);
        }
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    scaleBelowOne(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_opaque)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The frame's own pixels, straight from the image: a pixmap of the
    // whole frame per paint would convert all of it each time.
    const double s = screenScale();
    // The frame's extent in logical units: 1500 pixels at 1.5 cover 1000. A region from 990 to
    // 1010 then draws 990 to 1000 from pixels 1485 to 1500, and the rest is background if opaque.
    const QRectF covered(0, 0, m_frame->width() / s, m_frame->height() / s);
    for (const QRect &r : event->region()) {
        const QRectF target = QRectF(r) & covered;
        if (!target.isEmpty())
            painter.drawImage(target, *m_frame,
                              QRectF(target.x() * s, target.y() * s, target.width() * s, target.height() * s));
        if (m_opaque) {
            // Aligned outwards, so a column the frame covers only in part (1001 pixels at 1.5 end
            // at 667.33, aligned to 668) is not overpainted.
            const QRegion rest = QRegion(r) - QRegion(covered.toAlignedRect());
            for (const QRect &gap : rest)
                painter.fillRect(gap, m_background);
        }
    }
    m_lastPainted = event->region();
}

bool VxCefOsrWidget::mouse(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    // Focus is taken before the press is forwarded; in an active window the FocusIn reaches the
    // view first.
    if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
        setFocus();
    if (event->type() == QEvent::MouseMove && m_view)
        m_view->setScreenPoint(mapToGlobal(me->pos()));
    if (m_view)
        m_view->mouseEvent(me);
    // QWidget's default mouse handlers ignore the event, so it is accepted afterwards; otherwise
    // Qt would offer it to the parent too.
    QWidget::event(event);
    event->accept();
    return true;
}

void VxCefOsrWidget::onShow()
{
    QScreen *screen = QGuiApplication::screenAt(mapToGlobal(pos()));
    const double s = screen ? screen->devicePixelRatio() : m_fallbackScale;
    if (m_view) {
        // The scale goes before the size, so the view already holds the new scale when
        // resizeEvent() runs.
        m_view->setDeviceScaleFactor(s);
        m_view->resizeEvent(size());
    }
    // The first show adopts the screen and so does not count as a move between screens. A move
    // drops the pending flag and with it the immediate repaint below.
    if (!m_screen)
        m_screen = screen;
    if (m_screen != screen) {
        m_screen = screen;
        m_repaintPending = false;
    }
    // Holds back an old frame of the wrong size: paintEvent() shows no frame and retries until
    // onPaint() gets one that matches.
    if (!frameMatchesSize())
        m_waitingForFrame = true;
    if (!m_fresh && m_repaintPending) {
        repaint();
        m_repaintPending = false;
    }
}

bool VxCefOsrWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return mouse(event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_view && m_view->keyEvent(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::FocusIn:
        if (m_view)
            m_view->focusEvent(true);
        break;
    case QEvent::FocusOut:
        if (m_view)
            m_view->focusEvent(false);
        break;
    case QEvent::Leave:
        if (m_forwardLeave) {
            if (m_view)
                m_view->leaveEvent();
            return true;
        }
        break;
    case QEvent::Resize:
        if (m_view)
            m_view->resizeEvent(static_cast<QResizeEvent *>(event)->size());
        break;
    case QEvent::Show:
        onShow();
        break;
    case QEvent::Hide:
        // true, as the browser is meant to keep rendering while hidden here.
        if (m_view && m_view->visibilityChanged(true))
            m_fresh = false;
        break;
    case QEvent::Close:
        if (m_handler)
            m_handler->clearWidget();
        // Close only hides: ignoring the event makes close() return false and the object lives on,
        // so it can be shown again.
        setHidden(true);
        event->ignore();
        return true;
    case QEvent::Wheel:
        if (m_view && m_view->wheelEvent(static_cast<QWheelEvent *>(event)))
            return true;
        break;
    case QEvent::DragEnter:
        if (m_view)
            m_view->dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        break;
    case QEvent::DragMove:
        if (m_view)
            m_view->dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        break;
    case QEvent::DragLeave:
        if (m_view)
            m_view->dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        break;
    case QEvent::Drop:
        if (m_view)
            m_view->dropEvent(static_cast<QDropEvent *>(event));
        break;
    case QEvent::InputMethod:
        if (m_view && m_view->inputMethodEvent(static_cast<QInputMethodEvent *>(event)))
            return true;
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (m_view)
            m_view->touchEvent(static_cast<QTouchEvent *>(event));
        // Always taken: if a TouchBegin were refused, Qt would stop sending the updates and might
        // make mouse events out of the touch.
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VxCefOsrWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host.data()) {
        switch (event->type()) {
        case QEvent::Resize:
            resize(static_cast<QResizeEvent *>(event)->size());
            break;
        case QEvent::Show:
            show();
            break;
        case QEvent::Hide:
        case QEvent::Close:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VxCefOsrWidget::slot_move(QPoint point) { move(point); }

QVariant VxCefOsrWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query != Qt::ImCursorRectangle)
        return QWidget::inputMethodQuery(query);
    if (m_imeRect.isValid()) {
        // Moved by this widget's origin as seen from the focus window: an origin at (30, 40) turns
        // (5, 5) into (35, 45).
        QRect r = m_imeRect;
        if (QWindow *focus = QGuiApplication::focusWindow())
            if (QWidget *w = QWidget::find(focus->winId()))
                r.translate(w->mapFromGlobal(mapToGlobal(QPoint(0, 0))));
        return r;
    }
    return QRect(mapFromGlobal(QCursor::pos()), VLiteStyle::dpiScaledSize(2, 20));
}

void VxCefOsrWidget::setImeRect(int, int, const QList<QRect> &bounds)
{
    if (bounds.isEmpty())
        return;
    // The bound of the last composed character.
    m_imeRect = bounds.last();
    // Makes Qt call inputMethodQuery() again and pick up the new rectangle.
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->update(Qt::ImCursorRectangle);
}

void VxCefOsrWidget::setCursorShape(Qt::CursorShape shape) { setCursor(QCursor(shape)); }

void VxCefOsrWidget::onVirtualKeyboardRequested(int)
{
    // A request that comes while the widget is hidden or takes no input method closes the panel,
    // but only if this widget had opened it.
    if (isVisible() && testAttribute(Qt::WA_InputMethodEnabled)) {
        m_inputPanelShown = true;
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->show();
    } else if (m_inputPanelShown) {
        m_inputPanelShown = false;
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->hide();
    }
}

void VxCefOsrWidget::onFocusedNodeChanged(bool editable)
{
    // Where support() is true the attribute stays as it is; otherwise it follows whether the
    // focused node is editable, and onVirtualKeyboardRequested() tests it.
    if (!vrt::vcmc::support(QStringLiteral("CommonPadFileSystem")))
        setAttribute(Qt::WA_InputMethodEnabled, editable);
    if (m_inputPanelShown && !editable) {
        m_inputPanelShown = false;
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->hide();
    }
}

void VxCefOsrWidget::setDragRunnerForTest(DragRunner runner) { dragRunner() = std::move(runner); }

void VxCefOsrWidget::startDrag(QMimeData *mimeData, Qt::DropActions allowed)
{
    if (!mimeData)
        return;
    // The drag loop runs events: this widget, its view or the drag itself
    // may be gone when it returns.
    QPointer<VxCefOsrWidget> self(this);
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mimeData);
    // A copy, so a runner replaced during the drag stays alive until it returns.
    const DragRunner runner = dragRunner();
    const Qt::DropAction action = runner ? runner(drag.data(), allowed) : drag->exec(allowed);
    if (drag)
        drag->deleteLater();
    if (!self)
        return;
    // The end point is sent in physical pixels and may lie outside the widget: at 1.5 an x of 33
    // gives 49.5 and so 50, and -1 gives -1.
    const double s = screenScale();
    const QPoint at = mapFromGlobal(QCursor::pos());
    const QPoint p(VxCefOsrView::toEngineInt(std::floor(at.x() * s + 0.5)),
                   VxCefOsrView::toEngineInt(std::floor(at.y() * s + 0.5)));
    // Read again after the drag loop, since a view that died meanwhile has cleared it through
    // detachView().
    if (m_view)
        m_view->dragSourceEnded(p, action);
}
