/*
 * Implements the browser widget as a thin shell: it holds the window-level state (drag and click
 * regions, drag progress, zoom conversion, the failed page) and hands the browser work to the
 * object behind m_private. Calls of the IVxWebView interface first pass a thread check. Off the Qt
 * thread, calls without a result are queued to it, some getters answer from a published copy, and
 * the others refuse with a fallback value. The constructor builds the private part before it
 * connects signals, and the destructor closes the thread gate before it deletes that part.
 */
#include "webview/vxcefwebview.h"

#include "webview/vxcefwebview_answer.h"
#include "webview/vxcefwebview_emit.h"
#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/host_app.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "trace/vtimelens.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHostAddress>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Metatypes of the names the widget's signals and the handler's queued calls
// carry, registered while the module is loaded.
QList<int> *MetaTypeIdList = nullptr;

// Ties the registrations to the lifetime of one static object. Qt looks argument types up by the
// name written in the signal or queued call, so names such as "VCefFramePtr" must be known before
// the first queued delivery that carries them.
struct MetaTypeRegistration {
    MetaTypeRegistration()
    {
        MetaTypeIdList = new QList<int>;
        *MetaTypeIdList << qRegisterMetaType<VxCefHandler *>("VxCefHandlerPtr")
                        << qRegisterMetaType<VxWebViewWindowOpenDisposition>("VxWebViewWindowOpenDisposition")
                        << qRegisterMetaType<VCefBrowser *>("VCefBrowserPtr")
                        << qRegisterMetaType<VCefFrame *>("VCefFramePtr")
                        << qRegisterMetaType<VCefRequest *>("VCefRequestPtr")
                        << qRegisterMetaType<VCefResponse *>("VCefResponsePtr")
                        << qRegisterMetaType<VCefRequestCallBack *>("VCefRequestCallBackPtr");
    }
    ~MetaTypeRegistration()
    {
        // The ids are given back before the list that holds them is deleted. The pointer is then
        // cleared so that it does not dangle while the rest of the module is torn down.
        for (int id : *MetaTypeIdList)
            QMetaType::unregisterType(id);
        delete MetaTypeIdList;
        MetaTypeIdList = nullptr;
    }
};

// Built during static initialisation and destroyed at unload or exit, so no code has to call a
// register function first.
MetaTypeRegistration g_metaTypeRegistration;

// One zoom level is a step of 20 percent, the scale Chromium uses: factor = 1.2 ^ level.
// setZoomFactor and getZoomFactor must share this base, or a factor that is set would not read
// back the same.
const double kZoomBase = 1.2;

} // namespace

// The gate is a shared object that knows this view. It can outlive the widget through other
// holders, which is why the destructor has to tell it that the view is gone. The container is kept
// as a plain pointer and is not deleted here.
VxCefWebView::VxCefWebView(QWidget *parent, VxCefWebViewContainer *container, Qt::WindowFlags flags,
                           int creationFlags)
    : QWidget(parent, flags)
    , m_gate(std::make_shared<vxcef::WebViewThreadGate>(this))
    , m_container(container)
{
    // Paired with the release in the destructor, so each view holds one acquisition for as long as
    // it lives.
    VTimeLensLoader::acquire(QCoreApplication::applicationDirPath().toStdWString());
    if (parent)
        resize(parent->size());

    // Deleted by the destructor itself (below), not by the last reference.
    m_private = QSharedPointer<VxCefWebViewPrivate>(new VxCefWebViewPrivate(this, creationFlags),
                                                    [](VxCefWebViewPrivate *) {});

    // These connections match signals and slots by text, so a changed signature fails at run time
    // with a warning and not at compile time. The bool reference in beforeBrowser needs a direct
    // call: a reference to the sender's local value cannot be carried by a queued one.
    connect(this, SIGNAL(browserCreated()), this, SLOT(onBrowserCreated()));
    connect(this, SIGNAL(beforeBrowser(bool &, const QString &)), this, SLOT(onBeforeBrowser(bool &, const QString &)));

    setObjectName(QStringLiteral("VxCefWebView"));

    // Without margins or spacing, a child placed in the layout covers the whole widget and leaves
    // no border around the page.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Created up front but hidden. A hidden widget takes no room in the layout, so the page shows
    // nothing until handleBrowserException calls show().
    m_failedPage = new VxWebFailedPage(this);
    m_failedPage->resize(size());
    layout->addWidget(m_failedPage);
    m_failedPage->hide();

    // Relayed queued and through the emitter: a receiver that deletes the
    // view would otherwise delete the failed page inside its own signal.
    const auto relay = [this](void (VxCefWebView::*signal)()) {
        // The member pointer chooses the signal, so one helper serves both buttons. The private
        // part is tested when the queued call runs, not when the connection is made.
        return [this, signal] {
            if (m_private)
                m_private->emitToView(signal);
        };
    };
    // Passing this as the context object makes Qt drop a pending call if the view is destroyed
    // before the event loop reaches it, so the captured pointer is not used after that.
    connect(m_failedPage, &VxWebFailedPage::reload, this, relay(&VxCefWebView::retryRestorePage),
            Qt::QueuedConnection);
    connect(m_failedPage, &VxWebFailedPage::closePage, this, relay(&VxCefWebView::closeExceptionWebPage),
            Qt::QueuedConnection);

    // Only the last part of the parent's class name is kept: for "app::MainPanel" the cut is at 3
    // and mid(5) gives "MainPanel". A name without "::" is passed on whole. metaObject() is
    // virtual, so a parent that creates this view inside its own constructor reports the class
    // whose constructor is running, not a class derived from it.
    if (parent && parent->metaObject()) {
        QString className = QString::fromLatin1(parent->metaObject()->className());
        const int cut = className.lastIndexOf(QStringLiteral("::"));
        if (cut >= 0)
            className = className.mid(cut + 2);
        m_private->setParentClassName(className);
    }
}

VxCefWebView::~VxCefWebView()
{
    // Comes first, while the view and its private part are still whole, so the gate knows of the
    // end before anything it could lead to is taken down.
    m_gate->viewDestroyed();
    VTimeLensLoader::release();
    m_clickRegions.clear();
    m_dragRegions.clear();
    // Deleted while m_private still points at it: its end is reported to
    // receivers that may call this widget, which would find no private.
    delete m_private.data();
    // The deleter given in the constructor does nothing, so this frees no memory. It clears the
    // pointer to the object deleted just above, and later tests of m_private then read as null.
    m_private.reset();
}

// --- QWidget ---------------------------------------------------------------

// The engine waits for resourceLoadComplete; its proxy makes it wait only
// while the signal has receivers.
void VxCefWebView::connectNotify(const QMetaMethod &signal)
{
    // Qt calls this once for each connection made, so the proxy's count rises by one per receiver
    // and disconnectNotify takes one off again. The proxy is held in a local shared pointer so
    // that it stays alive during the call.
    if (signal == QMetaMethod::fromSignal(&VxCefWebView::resourceLoadComplete) && m_private)
        if (const QSharedPointer<VxQtCefProxy> proxy = m_private->proxy())
            proxy->resourceLoadReceiversChanged(1);
    QWidget::connectNotify(signal);
}

void VxCefWebView::disconnectNotify(const QMetaMethod &signal)
{
    // A disconnect of every signal comes as an invalid method and says
    // nothing of how many went: the count stays, at worst a wait too many.
    if (signal == QMetaMethod::fromSignal(&VxCefWebView::resourceLoadComplete) && m_private)
        if (const QSharedPointer<VxQtCefProxy> proxy = m_private->proxy())
            proxy->resourceLoadReceiversChanged(-1);
    QWidget::disconnectNotify(signal);
}

bool VxCefWebView::event(QEvent *event)
{
    // Moving a widget to another parent can give it a new native window, so the private part
    // refreshes its window id before the base class handles the event.
    if (event->type() == QEvent::ParentChange && m_private)
        m_private->updateWinId();
    return QWidget::event(event);
}


void VxCefWebView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_private)
        m_private->paintEvent(event);
}

void VxCefWebView::resizeEvent(QResizeEvent *event)
{
    // The private part hears of the new size first, before the regions are adjusted and the base
    // class runs.
    if (m_private)
        m_private->resizeEvent(event);
    // The first resize of a widget may carry an invalid old size of (-1, -1). Taking a difference
    // from that would stretch the regions by the whole width, so such an event leaves them alone.
    if (event->size().isValid() && event->oldSize().isValid()) {
        // Regions keep their left edge and follow the widget's right edge.
        const int grow = event->size().width() - event->oldSize().width();
        // With a widget growing from 800 to 1000, grow is 200. A region at x 100 with width 600
        // becomes 800 wide, so its gap to the right edge stays 100. Shrinking may take a stored
        // width below zero; it is kept like that, so that growing back by the same amount restores
        // the region. Heights do not change.
        for (QRect &r : m_dragRegions)
            r.setWidth(r.width() + grow);
        for (QRect &r : m_clickRegions)
            r.setWidth(r.width() + grow);
    }
    QWidget::resizeEvent(event);
}

bool VxCefWebView::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    // While the private part exists its answer is final and the base class does not see the
    // message. The base call serves only when there is no private part.
    if (m_private)
        return m_private->nativeEvent(message, result);
    return QWidget::nativeEvent(eventType, message, result);
}

// --- own slots -------------------------------------------------------------

void VxCefWebView::onBrowserCreated() { initUserAgentCookie(); }

// Neither argument is read or changed, so this slot has no say in whether the navigation goes on.
// It only sets the user-agent cookie again.
void VxCefWebView::onBeforeBrowser(bool &, const QString &) { initUserAgentCookie(); }

void VxCefWebView::initUserAgentCookie()
{
    // The call takes the same route as a caller's own setCookie, domain check included, so a
    // cookie whose domain does not fit the target URL is refused. The callback is empty, so a
    // refusal shows up only in the log.
    IVxWebView *self = this;
    self->setCookie(VxUserAgentUtil::getUserAgentTargetUrl(), VxUserAgentUtil::getUserAgentCookie(),
                    VxWebViewSetCookieCallback());
}

// --- failed page -----------------------------------------------------------

bool VxCefWebView::handleBrowserException(int code)
{
    // With off-screen rendering requested, the failed page stays hidden and the signal alone
    // reports the error. m_osrRequested is the view's own copy of what setOsrEnable was last
    // given.
    if (!m_osrRequested) {
        m_failedPage->show();
        m_failedPage->onBrowserProcError(code);
    }
    // The emission comes last because a receiver may delete the view: no member may be touched
    // after it. The result is whatever emitToView returns, or false if the private part is gone.
    return m_private && m_private->emitToView(&VxCefWebView::browserException, code);
}

// --- pop-up handler and custom headers ---------------------------------------

void VxCefWebView::setHandler(VxCefHandler *handler)
{
    // Runs directly on the calling thread, without the check that opens the IVxWebView methods
    // below, and expects the private part to exist.
    m_private->setHandler(handler);
}

// The map is passed by reference so that the container can change it in place. With no container
// it goes back to the caller as it came.
void VxCefWebView::requestCustomHeader(const QUrl &url, QMap<QString, QString> &headers)
{
    if (m_container)
        m_container->OnCustomHeader(url, headers);
}

void VxCefWebView::requestCustomHeaderPartial(const QUrl &url, QMap<QString, QString> &headers)
{
    if (m_container)
        m_container->OnCustomHeaderPartial(url, headers);
}

// --- window drag -----------------------------------------------------------

void VxCefWebView::setMousePressed(bool pressed)
{
    // Passing true makes the next dragMoveWindow move the window at once, with the offset stored
    // last. Passing false ends a drag and arms the test for the next one.
    m_pressed = pressed;
    if (!pressed)
        m_dragArmed = true;
}

// Works in two phases. The first armed call decides whether a drag starts at p and stores the
// offset; the later calls move the window by the distance from that start, until
// setMousePressed(false) ends it.
void VxCefWebView::dragMoveWindow(const QPoint &p)
{
    if (m_pressed) {
        // For a view at (0, 0) in its parent and a drag begun at (50, 10), the offset is (-50,
        // -10). A move to (57, 12) gives the delta (7, 2). Once the window has followed, the
        // cursor is at (50, 10) in the view again and the delta is zero.
        const QPoint delta = p + m_pressOffset;
        if (delta.isNull())
            return;
        // The helper is given this view and not its top-level window; defaultMoveWindow looks up
        // the window to move by itself.
        if (IVxWindowDragHelper *helper = vcoreWindowDragHelper())
            helper->moveWindow(this, delta);
        else
            defaultMoveWindow(this, delta);
        return;
    }
    if (!m_dragArmed)
        return;
    // Disarmed before the test, so one press gets one chance. If the first move misses the drag
    // region, sliding into it later does not start a drag until the button has been released.
    m_dragArmed = false;
    IVxWebView *self = this;
    // Click regions win over drag regions, so a button lying inside a draggable title bar stays
    // clickable.
    if (!self->isInClickRegion(p) && self->isInDragRegion(p)) {
        m_pressOffset = pos() - p;
        m_pressed = true;
    }
}

// Starts with the widget itself and climbs through its parents. A window whose SubOwnedWindowFlag
// property is true is passed over in favour of its owner. A window without the property counts as
// a target, since an unset property reads as false. Null means that no window in the chain
// qualified.
QWidget *VxCefWebView::dragTargetWindow(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (w->isWindow() && w->property("SubOwnedWindowFlag").toBool() != true)
            return w;
    }
    return nullptr;
}

// Centres the restored window under the cursor and keeps it within the maximized width. With 1920
// maximized and 800 restored, half is 400: a cursor at 300 gives x 0, one at 1000 gives 600, and
// one at 1700 has only 220 to its right and gives 1120. The y value is 0 in all three cases.
QPoint VxCefWebView::restoredDragPosition(int cursorX, int maximizedWidth, int restoredWidth)
{
    const int half = restoredWidth / 2;
    if (cursorX < half)
        return QPoint(0, 0);
    if (maximizedWidth - cursorX >= half)
        return QPoint(cursorX - half, 0);
    return QPoint(maximizedWidth - restoredWidth, 0);
}

void VxCefWebView::defaultMoveWindow(QWidget *from, const QPoint &delta)
{
    QWidget *window = dragTargetWindow(from);
    if (!window)
        return;
    if (!(window->windowState() & Qt::WindowMaximized)) {
        window->move(window->pos() + delta);
        return;
    }
    const QPoint cursor = QCursor::pos();
    // Read before the state changes, because afterwards width() may already be that of the
    // restored window.
    const int maximizedWidth = window->width();
    const QRect normal = window->normalGeometry();
    // Clears just the maximized bit, so that other state bits of the window are kept.
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    // A window may have no valid normal geometry, in which case its width after the state change
    // is used. The delta plays no part on this path: the cursor alone decides the place, and the
    // following moves are relative again.
    const int restoredWidth = normal.isValid() ? normal.width() : window->width();
    window->move(restoredDragPosition(cursor.x(), maximizedWidth, restoredWidth));
}

// --- IVxWebView: operations of the widget itself ---------------------------

void VxCefWebView::Destroy()
{
    VX_OFF_QT_THREAD_QUEUE(0, Destroy());
    // The view must have been created with new, and the caller must not use the pointer after this
    // call. From another thread the deletion happens later, when the queued call runs.
    delete this;
}

QWidget *VxCefWebView::widget()
{
    // Other threads do get the pointer, but Qt still allows the widget to be used only from its
    // own thread.
    VX_OFF_QT_THREAD_ANSWER(1, this);
    return this;
}

void VxCefWebView::setZoomFactor(double factor)
{
    VX_OFF_QT_THREAD_QUEUE(12, setZoomFactor(factor));
    // The level of a factor that is not positive is not a number.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        VxLoggerLite::writeError(L"VxCefWebView",
                                 QStringLiteral("setZoomFactor refused: factor %1 is not positive")
                                     .arg(factor)
                                     .toStdWString());
        return;
    }
    // A change of base turns the factor into a level: 1.0 gives 0, 1.44 gives 2, and 0.5 gives
    // about -3.8.
    m_private->setZoomLevel(std::log(factor) / std::log(kZoomBase));
}

double VxCefWebView::getZoomFactor()
{
    // The inverse of setZoomFactor: level 2 reads back as 1.44. Off the Qt thread the answer is
    // 1.0, the unscaled factor, whatever the real zoom is.
    VX_OFF_QT_THREAD_REFUSE(13, 1.0);
    return std::pow(kZoomBase, m_private->getZoomLevel());
}

namespace {

// The host a cookie's domain must match, IPv6 addresses in brackets. The
// user-agent cookie asks for the same URL on every navigation.
QString cookieHostOf(const QString &url)
{
    // A cache of one entry per thread, which needs no lock. A different URL replaces it.
    thread_local QString lastUrl;
    thread_local QString lastHost;
    // Qt treats a null string and an empty one as equal, so without the null test an empty URL
    // would hit a cache that was never filled.
    if (!lastUrl.isNull() && url == lastUrl)
        return lastHost;
    QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Null marks a cache not yet filled, so a null URL is stored in a form that is not null.
    lastUrl = url.isNull() ? QStringLiteral("") : url;
    lastHost = host;
    return host;
}

} // namespace

void VxCefWebView::setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion)
{
    // Wrapped before the thread check, so that the queued call carries the wrapped callback. The
    // last argument is an answer of the callback's own type: false here, an empty list in
    // retrieveCookies and 0 in deleteCookies.
    completion = vxweb::answerOnce(std::move(completion), "setCookie", false);
    VX_OFF_QT_THREAD_QUEUE(21, setCookie(url, cookie, completion));
    // A cookie without a domain belongs to the host of the URL alone, so there is nothing to
    // compare and the check is skipped. One leading dot is dropped, so ".example.com" is compared
    // as "example.com", while a domain of just "." becomes empty and is refused.
    QString domain = cookie.domain();
    if (!domain.isEmpty()) {
        if (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        const QString host = cookieHostOf(url);
        // Case-sensitive against the URL's lower-cased host.
        const bool matches = !domain.isEmpty()
                             && (host == domain
                                 || (host.endsWith(domain)
                                     && host.at(host.size() - domain.size() - 1) == QLatin1Char('.')));
        if (!matches) {
            VxLoggerLite::writeError(L"VxCefWebView", QStringLiteral("cookie domian: %1 not match url: %2")
                                                          .arg(vlog::text(domain), vlog::url(url))
                                                          .toStdWString());
            // Refused: the caller still hears once, later, on its thread.
            if (completion)
                QMetaObject::invokeMethod(
                    this, [completion] { completion(false); }, Qt::QueuedConnection);
            return;
        }
    }
    // The account helper, when there is one, hears of the cookie before it goes to the private
    // part. Refused cookies have already returned and do not reach it.
    if (vacctoutsdk::IAccountWebHelper *helper = m_private->getAccountWebHelper())
        helper->onCookieSet(url, cookie);
    m_private->setCookie(url, cookie, std::move(completion));
}

void VxCefWebView::setOsrEnable(bool enable)
{
    VX_OFF_QT_THREAD_QUEUE(34, setOsrEnable(enable));
    // Kept here as well as in the private part, because handleBrowserException reads it to decide
    // whether the failed page may be shown.
    m_osrRequested = enable;
    m_private->setOsrEnable(enable);
}

void VxCefWebView::focusInWebView(bool focus)
{
    VX_OFF_QT_THREAD_QUEUE(54, focusInWebView(focus));
    // Queued even on the Qt thread, so the focus change runs after the current event has been
    // handled. The method is found by name at run time: it must stay invokable with a single bool,
    // or the call fails and is logged.
    if (!QMetaObject::invokeMethod(m_private.data(), "focusInWebView", Qt::QueuedConnection, Q_ARG(bool, focus)))
        VxLoggerLite::writeError(L"VxCefWebView", L"focusInWebView: queued call failed");
}

void VxCefWebView::setInvokeDelayed(bool delayed)
{
    VX_OFF_QT_THREAD_QUEUE(64, setInvokeDelayed(delayed));
    m_private->m_invokeDelayed = delayed;
}

QList<QIcon> VxCefWebView::getFavicons()
{
    VX_OFF_QT_THREAD_REFUSE(71, QList<QIcon>());
    return m_private->getFavicons();
}

void VxCefWebView::addDragRegion(const QRect &rect)
{
    // Regions are in the view's coordinates and resizeEvent keeps them in step with its width.
    // Duplicates are not filtered out; they do not change the result of a hit test.
    VX_OFF_QT_THREAD_QUEUE(72, addDragRegion(rect));
    m_dragRegions.append(rect);
}
void VxCefWebView::addClickRegion(const QRect &rect)
{
    VX_OFF_QT_THREAD_QUEUE(73, addClickRegion(rect));
    m_clickRegions.append(rect);
}
void VxCefWebView::clearDragRegions()
{
    VX_OFF_QT_THREAD_QUEUE(74, clearDragRegions());
    m_dragRegions.clear();
}
void VxCefWebView::clearClickRegions()
{
    VX_OFF_QT_THREAD_QUEUE(75, clearClickRegions());
    m_clickRegions.clear();
}

bool VxCefWebView::isInDragRegion(const QPoint &point)
{
    VX_OFF_QT_THREAD_REFUSE(76, false);
    // The first hit decides, and with no regions the answer is false. The false passed to
    // contains() makes the edges count as inside: a 100 by 30 region at (0, 0) holds (99, 29) but
    // not (100, 30).
    for (const QRect &r : m_dragRegions)
        if (r.contains(point, false))
            return true;
    return false;
}

bool VxCefWebView::isInClickRegion(const QPoint &point)
{
    VX_OFF_QT_THREAD_REFUSE(77, false);
    for (const QRect &r : m_clickRegions)
        if (r.contains(point, false))
            return true;
    return false;
}

bool VxCefWebView::isDragging()
{
    // Also true after setMousePressed(true), before dragMoveWindow has moved anything.
    VX_OFF_QT_THREAD_REFUSE(78, false);
    return m_pressed;
}
QPoint VxCefWebView::dragOrigin()
{
    VX_OFF_QT_THREAD_REFUSE(79, QPoint());
    // This is the stored offset, the view's position minus the start point, and not a point on the
    // screen: a drag begun at (50, 10) in a view at (0, 0) gives (-50, -10). The value stays after
    // the drag ends, until the next one starts.
    return m_pressOffset;
}
void VxCefWebView::reserved(void *unused)
{
    // On the Qt thread there is nothing more to do; the argument is not used.
    VX_OFF_QT_THREAD_QUEUE(80, reserved(unused));
}

void VxCefWebView::showCloseButton(bool show)
{
    VX_OFF_QT_THREAD_QUEUE(113, showCloseButton(show));
    // The close button belongs to the failed page, so this goes to that widget and not to the
    // private part.
    m_failedPage->showCloseButton(show);
}

void VxCefWebView::enableReservedWidgetFlag(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(128, enableReservedWidgetFlag(on));
    m_reservedWidgetFlag = on;
}

// --- IVxWebView: forwarders to the private part ----------------------------

void VxCefWebView::createBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath)
{
    // The pattern of the forwarders below: the macro must come first, so that m_private is worked
    // with on the Qt thread. The call written inside it repeats this method with the same
    // arguments, and a parameter added later has to be added there too.
    VX_OFF_QT_THREAD_QUEUE(2, createBrowser(url, proxy, cachePath, cookiePath));
    m_private->createBrowser(url, proxy, cachePath, cookiePath);
}

void VxCefWebView::setJSObject(QObject *object)
{
    VX_OFF_QT_THREAD_QUEUE(3, setJSObject(object));
    m_private->setJSObject(object);
}

void VxCefWebView::navigate(const QString &url, qint64 frameId)
{
    VX_OFF_QT_THREAD_QUEUE(4, navigate(url, frameId));
    m_private->navigate(url, frameId);
}

void VxCefWebView::navigate(const QString &url)
{
    // The argument list picks the overload, so a queued call with just a URL comes back to this
    // method and not to the one that takes a frame id.
    VX_OFF_QT_THREAD_QUEUE(5, navigate(url));
    m_private->navigate(url);
}

void VxCefWebView::navigateRequest(const QString &url, const QMap<QString, QString> &headers, const QList<QByteArray> &postData)
{
    VX_OFF_QT_THREAD_QUEUE(6, navigateRequest(url, headers, postData));
    m_private->navigateRequest(url, headers, postData);
}

void VxCefWebView::reload(bool ignoreCache)
{
    VX_OFF_QT_THREAD_QUEUE(7, reload(ignoreCache));
    m_private->reload(ignoreCache);
}

void VxCefWebView::stopLoad()
{
    VX_OFF_QT_THREAD_QUEUE(8, stopLoad());
    m_private->stopLoad();
}

bool VxCefWebView::isLoading()
{
    // False off the Qt thread says nothing about loading. The same goes for the other getters that
    // refuse: their fallback looks like a normal answer, so callers should ask on the Qt thread.
    VX_OFF_QT_THREAD_REFUSE(9, false);
    return m_private->isLoading();
}

void VxCefWebView::invokeMainFrameJS(const QString &script)
{
    VX_OFF_QT_THREAD_QUEUE(10, invokeMainFrameJS(script));
    m_private->invokeMainFrameJS(script);
}

bool VxCefWebView::isBrowserCreated()
{
    // The private part keeps a published copy of this state for other threads. On the Qt thread
    // the live value is asked for instead.
    VX_OFF_QT_THREAD_ANSWER(11, m_private->m_hasBrowser.published());
    return m_private->isBrowserCreated();
}

void VxCefWebView::interceptLinkClickedOnMainFrame(bool intercept)
{
    VX_OFF_QT_THREAD_QUEUE(14, interceptLinkClickedOnMainFrame(intercept));
    m_private->interceptLinkClickedOnMainFrame(intercept);
}

void VxCefWebView::interceptReliableProtocol(bool intercept)
{
    VX_OFF_QT_THREAD_QUEUE(15, interceptReliableProtocol(intercept));
    m_private->interceptReliableProtocol(intercept);
}

void VxCefWebView::interceptRequest(bool intercept)
{
    VX_OFF_QT_THREAD_QUEUE(16, interceptRequest(intercept));
    m_private->interceptRequest(intercept);
}

void VxCefWebView::interceptFullScreenModeChange(bool intercept)
{
    VX_OFF_QT_THREAD_QUEUE(17, interceptFullScreenModeChange(intercept));
    m_private->interceptFullScreenModeChange(intercept);
}

QUrl VxCefWebView::getMainFrameUrl()
{
    // Gives an empty URL off the Qt thread. getMainUrl answers there from a published copy.
    VX_OFF_QT_THREAD_REFUSE(18, QUrl());
    return m_private->getMainFrameUrl();
}

void VxCefWebView::setProxy(const QNetworkProxy &proxy)
{
    VX_OFF_QT_THREAD_QUEUE(19, setProxy(proxy));
    m_private->setProxy(proxy);
}

void VxCefWebView::setIgnoreCertificateErrors(bool ignore)
{
    VX_OFF_QT_THREAD_QUEUE(20, setIgnoreCertificateErrors(ignore));
    m_private->setIgnoreCertificateErrors(ignore);
}

void VxCefWebView::retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion)
{
    completion = vxweb::answerOnce(std::move(completion), "retrieveCookies", QList<QNetworkCookie>());
    VX_OFF_QT_THREAD_QUEUE(22, retrieveCookies(url, completion));
    m_private->retrieveCookies(url, completion);
}

void VxCefWebView::deleteCookies(const QString &url, const QString &name, VxWebViewDeleteCookiesCallback completion)
{
    completion = vxweb::answerOnce(std::move(completion), "deleteCookies", 0);
    VX_OFF_QT_THREAD_QUEUE(23, deleteCookies(url, name, completion));
    m_private->deleteCookies(url, name, completion);
}

void VxCefWebView::flushCookieStore(VxWebViewFlushCookiesCallback completion)
{
    // This callback carries no result, so no fallback answer is passed along.
    completion = vxweb::answerOnce(std::move(completion), "flushCookieStore");
    VX_OFF_QT_THREAD_QUEUE(24, flushCookieStore(completion));
    m_private->flushCookieStore(completion);
}

void VxCefWebView::setHttpCookieEnabled(bool enabled)
{
    VX_OFF_QT_THREAD_QUEUE(25, setHttpCookieEnabled(enabled));
    m_private->setHttpCookieEnabled(enabled);
}

void VxCefWebView::disableScrollBar(bool disable)
{
    VX_OFF_QT_THREAD_QUEUE(26, disableScrollBar(disable));
    m_private->disableScrollBar(disable);
}

void VxCefWebView::disableScrollBarX(bool disable)
{
    VX_OFF_QT_THREAD_QUEUE(27, disableScrollBarX(disable));
    m_private->disableScrollBarX(disable);
}

void VxCefWebView::disableScrollBarY(bool disable)
{
    VX_OFF_QT_THREAD_QUEUE(28, disableScrollBarY(disable));
    m_private->disableScrollBarY(disable);
}

QUrl VxCefWebView::getMainUrl()
{
    VX_OFF_QT_THREAD_ANSWER(29, m_private->m_url.published());
    return m_private->getMainUrl();
}

bool VxCefWebView::isRenderProcessTerminated()
{
    // A status of -1 means that the render process has not ended: -1 gives false, while 0 or
    // another code gives true. This test is written out here for other threads, so it has to agree
    // with isRenderProcessTerminated in the private part.
    VX_OFF_QT_THREAD_ANSWER(30, m_private->m_renderProcessStatus.published() != -1);
    return m_private->isRenderProcessTerminated();
}

int VxCefWebView::getRenderProcessStatus()
{
    // The value -1 stands for no termination, as the test in isRenderProcessTerminated shows, so 0
    // must not be read as still running.
    VX_OFF_QT_THREAD_ANSWER(31, m_private->m_renderProcessStatus.published());
    return m_private->getRenderProcessStatus();
}

QString VxCefWebView::getErrorText()
{
    VX_OFF_QT_THREAD_ANSWER(32, m_private->m_errorText.published());
    return m_private->getErrorText();
}

void VxCefWebView::setDragDropEnabled(bool enabled)
{
    VX_OFF_QT_THREAD_QUEUE(33, setDragDropEnabled(enabled));
    m_private->setDragDropEnabled(enabled);
}

void VxCefWebView::setUseQOsrWidget(bool enable)
{
    VX_OFF_QT_THREAD_QUEUE(35, setUseQOsrWidget(enable));
    m_private->setUseQOsrWidget(enable);
}

void VxCefWebView::setStartFullScreen(bool fullScreen)
{
    VX_OFF_QT_THREAD_QUEUE(36, setStartFullScreen(fullScreen));
    m_private->setStartFullScreen(fullScreen);
}

void VxCefWebView::showDevTools()
{
    VX_OFF_QT_THREAD_QUEUE(37, showDevTools());
    m_private->showDevTools();
}

void VxCefWebView::closeDevTools()
{
    VX_OFF_QT_THREAD_QUEUE(38, closeDevTools());
    m_private->closeDevTools();
}

bool VxCefWebView::hasDevTools()
{
    VX_OFF_QT_THREAD_REFUSE(39, false);
    return m_private->hasDevTools();
}

void VxCefWebView::inspectElementAt(const QPoint &point)
{
    VX_OFF_QT_THREAD_QUEUE(40, inspectElementAt(point));
    m_private->inspectElementAt(point);
}

bool VxCefWebView::canGoBack()
{
    VX_OFF_QT_THREAD_REFUSE(41, false);
    return m_private->canGoBack();
}

bool VxCefWebView::canGoForward()
{
    VX_OFF_QT_THREAD_REFUSE(42, false);
    return m_private->canGoForward();
}

void VxCefWebView::goBack()
{
    VX_OFF_QT_THREAD_QUEUE(43, goBack());
    m_private->goBack();
}

void VxCefWebView::goForward()
{
    VX_OFF_QT_THREAD_QUEUE(44, goForward());
    m_private->goForward();
}

void VxCefWebView::addReliableProtocol(const QString &scheme)
{
    VX_OFF_QT_THREAD_QUEUE(45, addReliableProtocol(scheme));
    m_private->addReliableProtocol(scheme);
}

void VxCefWebView::setSchemeShowCommand(const QString &scheme, int showCommand)
{
    VX_OFF_QT_THREAD_QUEUE(46, setSchemeShowCommand(scheme, showCommand));
    m_private->setSchemeShowCommand(scheme, showCommand);
}

bool VxCefWebView::isReliableProtocol(const QString &scheme)
{
    VX_OFF_QT_THREAD_REFUSE(47, false);
    return m_private->isReliableProtocol(scheme);
}

void VxCefWebView::find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext)
{
    VX_OFF_QT_THREAD_QUEUE(48, find(identifier, text, forward, matchCase, findNext));
    m_private->find(identifier, text, forward, matchCase, findNext);
}

void VxCefWebView::stopFinding(bool clearSelection)
{
    VX_OFF_QT_THREAD_QUEUE(49, stopFinding(clearSelection));
    m_private->stopFinding(clearSelection);
}

void VxCefWebView::printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path, VxWebViewPdfPrintCallback callback)
{
    VX_OFF_QT_THREAD_QUEUE(50, printToPdf(settings, path, callback));
    m_private->printToPdf(settings, path, callback);
}

void VxCefWebView::printToPdf(const QString &path)
{
    // This form takes no callback, so the caller gets no report of the outcome through it.
    VX_OFF_QT_THREAD_QUEUE(51, printToPdf(path));
    m_private->printToPdf(path);
}

void VxCefWebView::fullScreen(bool fullScreen)
{
    VX_OFF_QT_THREAD_QUEUE(52, fullScreen(fullScreen));
    m_private->fullScreen(fullScreen);
}

bool VxCefWebView::isFullScreen()
{
    VX_OFF_QT_THREAD_REFUSE(53, false);
    return m_private->isFullScreen();
}

void VxCefWebView::startDownload(const QString &url)
{
    VX_OFF_QT_THREAD_QUEUE(55, startDownload(url));
    m_private->startDownload(url);
}

void VxCefWebView::sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp, int clickCount)
{
    VX_OFF_QT_THREAD_QUEUE(56, sendMouseClickEvent(x, y, modifiers, button, mouseUp, clickCount));
    m_private->sendMouseClickEvent(x, y, modifiers, button, mouseUp, clickCount);
}

void VxCefWebView::sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave)
{
    VX_OFF_QT_THREAD_QUEUE(57, sendMouseMoveEvent(x, y, modifiers, mouseLeave));
    m_private->sendMouseMoveEvent(x, y, modifiers, mouseLeave);
}

void VxCefWebView::sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY)
{
    VX_OFF_QT_THREAD_QUEUE(58, sendMouseWheelEvent(x, y, modifiers, deltaX, deltaY));
    m_private->sendMouseWheelEvent(x, y, modifiers, deltaX, deltaY);
}

void VxCefWebView::addCustomScheme(const VxWebViewScheme &scheme)
{
    VX_OFF_QT_THREAD_QUEUE(59, addCustomScheme(scheme));
    m_private->addCustomScheme(scheme);
}

void VxCefWebView::notify(int what)
{
    VX_OFF_QT_THREAD_QUEUE(60, notify(what));
    m_private->notify(what);
}

HWND VxCefWebView::getBrowserWidgetHwnd()
{
    // Null off the Qt thread, so callers have to test the handle before they pass it to a window
    // function.
    VX_OFF_QT_THREAD_REFUSE(61, nullptr);
    return m_private->getBrowserWidgetHwnd();
}

void VxCefWebView::setPopupPolicy(const VxWebViewPopupPolicy &policy)
{
    VX_OFF_QT_THREAD_QUEUE(62, setPopupPolicy(policy));
    m_private->setPopupPolicy(policy);
}

void VxCefWebView::initBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath)
{
    VX_OFF_QT_THREAD_QUEUE(63, initBrowser(url, proxy, cachePath, cookiePath));
    m_private->initBrowser(url, proxy, cachePath, cookiePath);
}

void VxCefWebView::setFocusMode(int mode)
{
    VX_OFF_QT_THREAD_QUEUE(65, setFocusMode(mode));
    m_private->setFocusMode(mode);
}

void VxCefWebView::setAppId(const QString &appId)
{
    VX_OFF_QT_THREAD_QUEUE(66, setAppId(appId));
    m_private->setAppId(appId);
}

QString VxCefWebView::getAppId()
{
    // A setAppId from another thread is only queued, so asking here straight after it may still
    // give the earlier id.
    VX_OFF_QT_THREAD_ANSWER(67, m_private->m_appId.published());
    return m_private->getAppId();
}

void VxCefWebView::setCefPerfBaseTime(qint64 milliseconds)
{
    VX_OFF_QT_THREAD_QUEUE(68, setCefPerfBaseTime(milliseconds));
    m_private->setCefPerfBaseTime(milliseconds);
}

void VxCefWebView::setJsApiClient(IJSApiBrowsersGroup *client, int mode)
{
    VX_OFF_QT_THREAD_QUEUE(69, setJsApiClient(client, mode));
    m_private->setJsApiClient(client, mode);
}

QString VxCefWebView::getTitle()
{
    VX_OFF_QT_THREAD_ANSWER(70, m_private->m_title.published());
    return m_private->getTitle();
}

bool VxCefWebView::addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers)
{
    // A call with a result cannot be queued, as the caller needs its answer at once. Off the Qt
    // thread the resources are therefore not added, and false is the one sign of it.
    VX_OFF_QT_THREAD_REFUSE(81, false);
    return m_private->addLocalResources(providers);
}

bool VxCefWebView::addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags)
{
    VX_OFF_QT_THREAD_REFUSE(82, false);
    return m_private->addLocalResources(mappings, flags);
}

bool VxCefWebView::removeLocalResources(const QStringList &prefixes)
{
    VX_OFF_QT_THREAD_REFUSE(83, false);
    return m_private->removeLocalResources(prefixes);
}

void VxCefWebView::clearLocalResources()
{
    // Queued and not refused, unlike the add and remove calls above. From another thread the
    // resources are still in place when this returns.
    VX_OFF_QT_THREAD_QUEUE(84, clearLocalResources());
    m_private->clearLocalResources();
}

void VxCefWebView::addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    VX_OFF_QT_THREAD_QUEUE(85, addLocalFaviconMapping(mappings));
    m_private->addLocalFaviconMapping(mappings);
}

void VxCefWebView::removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    VX_OFF_QT_THREAD_QUEUE(86, removeLocalFaviconMapping(mappings));
    m_private->removeLocalFaviconMapping(mappings);
}

void VxCefWebView::clearLocalFaviconMapping()
{
    VX_OFF_QT_THREAD_QUEUE(87, clearLocalFaviconMapping());
    m_private->clearLocalFaviconMapping();
}

QVariantMap VxCefWebView::getBrowserTraceInfo()
{
    VX_OFF_QT_THREAD_REFUSE(88, QVariantMap());
    return m_private->getBrowserTraceInfo();
}

void VxCefWebView::setBrowserTraceInfo(const QString &key, const QVariant &value)
{
    VX_OFF_QT_THREAD_QUEUE(89, setBrowserTraceInfo(key, value));
    m_private->setBrowserTraceInfo(key, value);
}

QVariantMap VxCefWebView::getBrowserTraceIds()
{
    VX_OFF_QT_THREAD_REFUSE(90, QVariantMap());
    return m_private->getBrowserTraceIds();
}

bool VxCefWebView::setBrowserTraceIds(const QMap<QString, QString> &ids)
{
    // Refused off the Qt thread because it returns a result, whereas setBrowserTraceInfo is
    // queued. False then means that the ids were not set.
    VX_OFF_QT_THREAD_REFUSE(91, false);
    return m_private->setBrowserTraceIds(ids);
}

void VxCefWebView::setBrowserSwitch1(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(92, setBrowserSwitch1(on));
    m_private->setBrowserSwitch1(on);
}

void VxCefWebView::clearCookies()
{
    VX_OFF_QT_THREAD_QUEUE(93, clearCookies());
    m_private->clearCookies();
}

void VxCefWebView::setBrowserSwitch2(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(94, setBrowserSwitch2(on));
    m_private->setBrowserSwitch2(on);
}

void VxCefWebView::setDpiScaleEnabled(bool enabled)
{
    VX_OFF_QT_THREAD_QUEUE(95, setDpiScaleEnabled(enabled));
    m_private->setDpiScaleEnabled(enabled);
}

void VxCefWebView::enableRedrawOnPaint(bool enabled)
{
    VX_OFF_QT_THREAD_QUEUE(96, enableRedrawOnPaint(enabled));
    m_private->enableRedrawOnPaint(enabled);
}

void VxCefWebView::markBrowserDestroying()
{
    VX_OFF_QT_THREAD_QUEUE(97, markBrowserDestroying());
    m_private->markBrowserDestroying();
}

bool VxCefWebView::setWebViewBackgroundColor(int r, int g, int b)
{
    // False may mean just that the call came from another thread, in which case the colour has not
    // been changed.
    VX_OFF_QT_THREAD_REFUSE(98, false);
    return m_private->setWebViewBackgroundColor(r, g, b);
}

void VxCefWebView::setBrowserSwitch3(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(99, setBrowserSwitch3(on));
    m_private->setBrowserSwitch3(on);
}

bool VxCefWebView::addNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2)
{
    // Adding and removing an entry both need the Qt thread and change nothing elsewhere, while
    // clearNamedEntries may be called from other threads and takes effect later.
    VX_OFF_QT_THREAD_REFUSE(100, false);
    return m_private->addNamedEntry(name, value1, value2, flag, list1, list2);
}

bool VxCefWebView::removeNamedEntry(const QString &name)
{
    VX_OFF_QT_THREAD_REFUSE(101, false);
    return m_private->removeNamedEntry(name);
}

void VxCefWebView::clearNamedEntries()
{
    VX_OFF_QT_THREAD_QUEUE(102, clearNamedEntries());
    m_private->clearNamedEntries();
}

void VxCefWebView::setWebViewApiIntegrity(int value)
{
    VX_OFF_QT_THREAD_QUEUE(103, setWebViewApiIntegrity(value));
    m_private->setWebViewApiIntegrity(value);
}

void VxCefWebView::setExtraString(const QString &value)
{
    VX_OFF_QT_THREAD_QUEUE(104, setExtraString(value));
    m_private->setExtraString(value);
}

void VxCefWebView::setCustomHeaders(const QVariantMap &headers)
{
    VX_OFF_QT_THREAD_QUEUE(105, setCustomHeaders(headers));
    m_private->setCustomHeaders(headers);
}

void VxCefWebView::setAttachAuthCookies(bool attach)
{
    VX_OFF_QT_THREAD_QUEUE(106, setAttachAuthCookies(attach));
    m_private->setAttachAuthCookies(attach);
}

void VxCefWebView::setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback)
{
    VX_OFF_QT_THREAD_QUEUE(107, setDownloadStatusCallback(callback));
    m_private->setDownloadStatusCallback(callback);
}

void VxCefWebView::changeDownloadOption(intptr_t option)
{
    VX_OFF_QT_THREAD_QUEUE(108, changeDownloadOption(option));
    m_private->changeDownloadOption(option);
}

void VxCefWebView::enableReservedFlagA(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(109, enableReservedFlagA(on));
    m_private->enableReservedFlagA(on);
}

void VxCefWebView::enableMediaAccessRequest(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(110, enableMediaAccessRequest(on));
    m_private->enableMediaAccessRequest(on);
}

void VxCefWebView::enableAutoMediaAccess(bool grantAll)
{
    VX_OFF_QT_THREAD_QUEUE(111, enableAutoMediaAccess(grantAll));
    m_private->enableAutoMediaAccess(grantAll);
}

bool VxCefWebView::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    // An answer to a media request has to be given on the Qt thread. From elsewhere it is not
    // passed on, and the false returned is the only notice.
    VX_OFF_QT_THREAD_REFUSE(112, false);
    return m_private->setMediaAccessPermission(requestId, allow, permissions);
}

void VxCefWebView::forceCreateFlag()
{
    VX_OFF_QT_THREAD_QUEUE(114, forceCreateFlag());
    m_private->forceCreateFlag();
}

void VxCefWebView::setHostValue(int value)
{
    VX_OFF_QT_THREAD_QUEUE(115, setHostValue(value));
    m_private->setHostValue(value);
}

void VxCefWebView::setCreateWindowFlag()
{
    VX_OFF_QT_THREAD_QUEUE(116, setCreateWindowFlag());
    m_private->setCreateWindowFlag();
}

void VxCefWebView::SetAccessibilityState(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(117, SetAccessibilityState(on));
    m_private->SetAccessibilityState(on);
}

void VxCefWebView::modifyLocation(const QString &url)
{
    VX_OFF_QT_THREAD_QUEUE(118, modifyLocation(url));
    m_private->modifyLocation(url);
}

void VxCefWebView::setWebViewExtensionAuthInfo(const QString &first, const QString &second)
{
    VX_OFF_QT_THREAD_QUEUE(119, setWebViewExtensionAuthInfo(first, second));
    m_private->setWebViewExtensionAuthInfo(first, second);
}

void VxCefWebView::setBrowserSettingValue(int value)
{
    VX_OFF_QT_THREAD_QUEUE(120, setBrowserSettingValue(value));
    m_private->setBrowserSettingValue(value);
}

void VxCefWebView::setDefaultBackgroundColor(const QString &colour)
{
    VX_OFF_QT_THREAD_QUEUE(121, setDefaultBackgroundColor(colour));
    m_private->setDefaultBackgroundColor(colour);
}

void VxCefWebView::setMinimumFontSize(int size)
{
    VX_OFF_QT_THREAD_QUEUE(122, setMinimumFontSize(size));
    m_private->setMinimumFontSize(size);
}

void VxCefWebView::setAllowClose(bool allow)
{
    VX_OFF_QT_THREAD_QUEUE(123, setAllowClose(allow));
    m_private->setAllowClose(allow);
}

void VxCefWebView::enableEmptyCookies(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(124, enableEmptyCookies(on));
    m_private->enableEmptyCookies(on);
}

void VxCefWebView::enableIgnoreRedirects(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(125, enableIgnoreRedirects(on));
    m_private->enableIgnoreRedirects(on);
}

void VxCefWebView::enableUrlAuthorizer(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(126, enableUrlAuthorizer(on));
    m_private->enableUrlAuthorizer(on);
}

void VxCefWebView::enableReservedFlagB(bool on)
{
    VX_OFF_QT_THREAD_QUEUE(127, enableReservedFlagB(on));
    m_private->enableReservedFlagB(on);
}

void VxCefWebView::setCreateBrowserValue(int value)
{
    VX_OFF_QT_THREAD_QUEUE(129, setCreateBrowserValue(value));
    m_private->setCreateBrowserValue(value);
}

VxWebViewAttributes VxCefWebView::getWebViewAttributes()
{
    // The fallback has no bits set. Code that reads the attributes, changes one and writes them
    // back must do so on the Qt thread, or it would start from 0 and lose the others.
    VX_OFF_QT_THREAD_REFUSE(130, VxWebViewAttributes(0));
    return m_private->getWebViewAttributes();
}

void VxCefWebView::setWebViewAttributes(VxWebViewAttributes attributes)
{
    VX_OFF_QT_THREAD_QUEUE(131, setWebViewAttributes(attributes));
    m_private->setWebViewAttributes(attributes);
}

std::shared_ptr<VCefOsrViewDelegate> VxCefWebView::getCefOsrViewDelegate()
{
    // Off the Qt thread the pointer is empty, so it must be tested before use.
    VX_OFF_QT_THREAD_REFUSE(132, std::shared_ptr<VCefOsrViewDelegate>());
    return m_private->getCefOsrViewDelegate();
}
