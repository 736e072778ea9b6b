#include "webview/vxcefwebview.h"

#include "webview/vxcefwebview_emit.h"
#include "webview/vxcefwebview_private.h"

#include "hostapi/vxloggerlite.h"
#include "trace/vtimelens.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMetaObject>
#include <QMetaType>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Metatypes of the names the widget's signals and the handler's queued calls
// carry, registered while the module is loaded.
QList<int> *MetaTypeIdList = nullptr;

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
        for (int id : *MetaTypeIdList)
            QMetaType::unregisterType(id);
        delete MetaTypeIdList;
        MetaTypeIdList = nullptr;
    }
};

MetaTypeRegistration g_metaTypeRegistration;

const double kZoomBase = 1.2;

} // namespace

VxCefWebView::VxCefWebView(QWidget *parent, VxCefWebViewContainer *container, Qt::WindowFlags flags,
                           int creationFlags)
    : QWidget(parent, flags)
    , m_container(container)
{
    VTimeLensLoader::acquire(QCoreApplication::applicationDirPath().toStdWString());
    if (parent)
        resize(parent->size());

    m_private = QSharedPointer<VxCefWebViewPrivate>(new VxCefWebViewPrivate(this, creationFlags));

    connect(this, SIGNAL(browserCreated()), this, SLOT(onBrowserCreated()));
    connect(this, SIGNAL(beforeBrowser(bool &, const QString &)), this, SLOT(onBeforeBrowser(bool &, const QString &)));

    setObjectName(QStringLiteral("VxCefWebView"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_failedPage = new VxWebFailedPage(this);
    m_failedPage->resize(size());
    layout->addWidget(m_failedPage);
    m_failedPage->hide();

    connect(m_failedPage, SIGNAL(reload()), this, SIGNAL(retryRestorePage()));
    connect(m_failedPage, SIGNAL(closePage()), this, SIGNAL(closeExceptionWebPage()));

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
    VTimeLensLoader::release();
    m_clickRegions.clear();
    m_dragRegions.clear();
    m_private.reset();
}

// --- QWidget ---------------------------------------------------------------

bool VxCefWebView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && m_private)
        m_private->updateWinId();
    return QWidget::event(event);
}

void VxCefWebView::focusInEvent(QFocusEvent *event) { QWidget::focusInEvent(event); }

void VxCefWebView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_private)
        m_private->paintEvent(event);
}

void VxCefWebView::resizeEvent(QResizeEvent *event)
{
    if (m_private)
        m_private->resizeEvent(event);
    if (event->size().isValid() && event->oldSize().isValid()) {
        // Regions keep their left edge and follow the widget's right edge.
        const int grow = event->size().width() - event->oldSize().width();
        for (QRect &r : m_dragRegions)
            r.setWidth(r.width() + grow);
        for (QRect &r : m_clickRegions)
            r.setWidth(r.width() + grow);
    }
    QWidget::resizeEvent(event);
}

bool VxCefWebView::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (m_private)
        return m_private->nativeEvent(message, result);
    return QWidget::nativeEvent(eventType, message, result);
}

// --- own slots -------------------------------------------------------------

void VxCefWebView::onBrowserCreated() { initUserAgentCookie(); }

void VxCefWebView::onBeforeBrowser(bool &, const QString &) { initUserAgentCookie(); }

void VxCefWebView::initUserAgentCookie()
{
    IVxWebView *self = this;
    self->setCookie(VxUserAgentUtil::getUserAgentTargetUrl(), VxUserAgentUtil::getUserAgentCookie(),
                    VxWebViewSetCookieCallback());
}

// --- failed page -----------------------------------------------------------

bool VxCefWebView::handleBrowserException(int code)
{
    if (!m_osrRequested) {
        m_failedPage->show();
        m_failedPage->onBrowserProcError(code);
    }
    return m_private && m_private->emitToView(&VxCefWebView::browserException, code);
}

// --- window drag -----------------------------------------------------------

void VxCefWebView::setMousePressed(bool pressed)
{
    m_pressed = pressed;
    if (!pressed)
        m_dragArmed = true;
}

void VxCefWebView::dragMoveWindow(const QPoint &p)
{
    if (m_pressed) {
        const QPoint delta = p + m_pressOffset;
        if (delta.isNull())
            return;
        if (IVxWindowDragHelper *helper = vcoreWindowDragHelper())
            helper->moveWindow(this, delta);
        else
            defaultMoveWindow(this, delta);
        return;
    }
    if (!m_dragArmed)
        return;
    m_dragArmed = false;
    IVxWebView *self = this;
    if (!self->isInClickRegion(p) && self->isInDragRegion(p)) {
        m_pressOffset = pos() - p;
        m_pressed = true;
    }
}

QWidget *VxCefWebView::dragTargetWindow(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (w->isWindow() && w->property("SubOwnedWindowFlag").toBool() != true)
            return w;
    }
    return nullptr;
}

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
    const int maximizedWidth = window->width();
    const QRect normal = window->normalGeometry();
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    const int restoredWidth = normal.isValid() ? normal.width() : window->width();
    window->move(restoredDragPosition(cursor.x(), maximizedWidth, restoredWidth));
}

// --- IVxWebView: operations of the widget itself ---------------------------

void VxCefWebView::Destroy() { delete this; }

QWidget *VxCefWebView::widget() { return this; }

void VxCefWebView::setZoomFactor(double factor)
{
    // The level of a factor that is not positive is not a number.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        VxLoggerLite::writeError(L"VxCefWebView",
                                 QStringLiteral("setZoomFactor refused: factor %1 is not positive")
                                     .arg(factor)
                                     .toStdWString());
        return;
    }
    m_private->setZoomLevel(std::log(factor) / std::log(kZoomBase));
}

double VxCefWebView::getZoomFactor() { return std::pow(kZoomBase, m_private->getZoomLevel()); }

void VxCefWebView::setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion)
{
    m_private->setCookie(url, cookie, std::move(completion));
}

void VxCefWebView::setOsrEnable(bool enable)
{
    m_osrRequested = enable;
    m_private->setOsrEnable(enable);
}

void VxCefWebView::focusInWebView(bool focus)
{
    if (!m_private)
        return;
    if (!QMetaObject::invokeMethod(m_private.data(), "focusInWebView", Qt::QueuedConnection, Q_ARG(bool, focus)))
        VxLoggerLite::writeError(L"VxCefWebView", L"focusInWebView: queued call failed");
}

void VxCefWebView::setInvokeDelayed(bool delayed) { m_private->m_invokeDelayed = delayed; }

QList<QIcon> VxCefWebView::getFavicons() { return m_private->getFavicons(); }

void VxCefWebView::addDragRegion(const QRect &rect) { m_dragRegions.append(rect); }
void VxCefWebView::addClickRegion(const QRect &rect) { m_clickRegions.append(rect); }
void VxCefWebView::clearDragRegions() { m_dragRegions.clear(); }
void VxCefWebView::clearClickRegions() { m_clickRegions.clear(); }

bool VxCefWebView::isInDragRegion(const QPoint &point)
{
    for (const QRect &r : m_dragRegions)
        if (r.contains(point, false))
            return true;
    return false;
}

bool VxCefWebView::isInClickRegion(const QPoint &point)
{
    for (const QRect &r : m_clickRegions)
        if (r.contains(point, false))
            return true;
    return false;
}

bool VxCefWebView::isDragging() { return m_pressed; }
QPoint VxCefWebView::dragOrigin() { return m_pressOffset; }
void VxCefWebView::reserved(void *) {}

void VxCefWebView::showCloseButton(bool show) { m_failedPage->showCloseButton(show); }

void VxCefWebView::enableReservedWidgetFlag(bool on) { m_reservedWidgetFlag = on; }

// --- IVxWebView: forwarders to the private part ----------------------------

void VxCefWebView::createBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath)
{
    m_private->createBrowser(url, proxy, cachePath, cookiePath);
}

void VxCefWebView::setJSObject(QObject *object)
{
    m_private->setJSObject(object);
}

void VxCefWebView::navigate(const QString &url, qint64 frameId)
{
    m_private->navigate(url, frameId);
}

void VxCefWebView::navigate(const QString &url)
{
    m_private->navigate(url);
}

void VxCefWebView::navigateRequest(const QString &url, const QMap<QString, QString> &headers, const QList<QByteArray> &postData)
{
    m_private->navigateRequest(url, headers, postData);
}

void VxCefWebView::reload(bool ignoreCache)
{
    m_private->reload(ignoreCache);
}

void VxCefWebView::stopLoad()
{
    m_private->stopLoad();
}

bool VxCefWebView::isLoading()
{
    return m_private->isLoading();
}

void VxCefWebView::invokeMainFrameJS(const QString &script)
{
    m_private->invokeMainFrameJS(script);
}

bool VxCefWebView::isBrowserCreated()
{
    return m_private->isBrowserCreated();
}

void VxCefWebView::interceptLinkClickedOnMainFrame(bool intercept)
{
    m_private->interceptLinkClickedOnMainFrame(intercept);
}

void VxCefWebView::interceptReliableProtocol(bool intercept)
{
    m_private->interceptReliableProtocol(intercept);
}

void VxCefWebView::interceptRequest(bool intercept)
{
    m_private->interceptRequest(intercept);
}

void VxCefWebView::interceptFullScreenModeChange(bool intercept)
{
    m_private->interceptFullScreenModeChange(intercept);
}

QUrl VxCefWebView::getMainFrameUrl()
{
    return m_private->getMainFrameUrl();
}

void VxCefWebView::setProxy(const QNetworkProxy &proxy)
{
    m_private->setProxy(proxy);
}

void VxCefWebView::setIgnoreCertificateErrors(bool ignore)
{
    m_private->setIgnoreCertificateErrors(ignore);
}

void VxCefWebView::retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion)
{
    m_private->retrieveCookies(url, completion);
}

void VxCefWebView::deleteCookies(const QString &url, const QString &name, VxWebViewDeleteCookiesCallback completion)
{
    m_private->deleteCookies(url, name, completion);
}

void VxCefWebView::flushCookieStore(VxWebViewFlushCookiesCallback completion)
{
    m_private->flushCookieStore(completion);
}

void VxCefWebView::setHttpCookieEnabled(bool enabled)
{
    m_private->setHttpCookieEnabled(enabled);
}

void VxCefWebView::disableScrollBar(bool disable)
{
    m_private->disableScrollBar(disable);
}

void VxCefWebView::disableScrollBarX(bool disable)
{
    m_private->disableScrollBarX(disable);
}

void VxCefWebView::disableScrollBarY(bool disable)
{
    m_private->disableScrollBarY(disable);
}

QUrl VxCefWebView::getMainUrl()
{
    return m_private->getMainUrl();
}

bool VxCefWebView::isRenderProcessTerminated()
{
    return m_private->isRenderProcessTerminated();
}

int VxCefWebView::getRenderProcessStatus()
{
    return m_private->getRenderProcessStatus();
}

QString VxCefWebView::getErrorText()
{
    return m_private->getErrorText();
}

void VxCefWebView::setDragDropEnabled(bool enabled)
{
    m_private->setDragDropEnabled(enabled);
}

void VxCefWebView::setUseQOsrWidget(bool enable)
{
    m_private->setUseQOsrWidget(enable);
}

void VxCefWebView::setStartFullScreen(bool fullScreen)
{
    m_private->setStartFullScreen(fullScreen);
}

void VxCefWebView::showDevTools()
{
    m_private->showDevTools();
}

void VxCefWebView::closeDevTools()
{
    m_private->closeDevTools();
}

bool VxCefWebView::hasDevTools()
{
    return m_private->hasDevTools();
}

void VxCefWebView::inspectElementAt(const QPoint &point)
{
    m_private->inspectElementAt(point);
}

bool VxCefWebView::canGoBack()
{
    return m_private->canGoBack();
}

bool VxCefWebView::canGoForward()
{
    return m_private->canGoForward();
}

void VxCefWebView::goBack()
{
    m_private->goBack();
}

void VxCefWebView::goForward()
{
    m_private->goForward();
}

void VxCefWebView::addReliableProtocol(const QString &scheme)
{
    m_private->addReliableProtocol(scheme);
}

void VxCefWebView::setSchemeShowCommand(const QString &scheme, int showCommand)
{
    m_private->setSchemeShowCommand(scheme, showCommand);
}

bool VxCefWebView::isReliableProtocol(const QString &scheme)
{
    return m_private->isReliableProtocol(scheme);
}

void VxCefWebView::find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext)
{
    m_private->find(identifier, text, forward, matchCase, findNext);
}

void VxCefWebView::stopFinding(bool clearSelection)
{
    m_private->stopFinding(clearSelection);
}

void VxCefWebView::printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path, VxWebViewPdfPrintCallback callback)
{
    m_private->printToPdf(settings, path, callback);
}

void VxCefWebView::printToPdf(const QString &path)
{
    m_private->printToPdf(path);
}

void VxCefWebView::fullScreen(bool fullScreen)
{
    m_private->fullScreen(fullScreen);
}

bool VxCefWebView::isFullScreen()
{
    if (!m_private)
        return false;
    return m_private->isFullScreen();
}

void VxCefWebView::startDownload(const QString &url)
{
    m_private->startDownload(url);
}

void VxCefWebView::sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp, int clickCount)
{
    m_private->sendMouseClickEvent(x, y, modifiers, button, mouseUp, clickCount);
}

void VxCefWebView::sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave)
{
    m_private->sendMouseMoveEvent(x, y, modifiers, mouseLeave);
}

void VxCefWebView::sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY)
{
    m_private->sendMouseWheelEvent(x, y, modifiers, deltaX, deltaY);
}

void VxCefWebView::addCustomScheme(const VxWebViewScheme &scheme)
{
    if (!m_private)
        return;
    m_private->addCustomScheme(scheme);
}

void VxCefWebView::notify(int what)
{
    m_private->notify(what);
}

HWND VxCefWebView::getBrowserWidgetHwnd()
{
    return m_private->getBrowserWidgetHwnd();
}

void VxCefWebView::setPopupPolicy(const VxWebViewPopupPolicy &policy)
{
    m_private->setPopupPolicy(policy);
}

void VxCefWebView::initBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath)
{
    m_private->initBrowser(url, proxy, cachePath, cookiePath);
}

void VxCefWebView::setFocusMode(int mode)
{
    m_private->setFocusMode(mode);
}

void VxCefWebView::setAppId(const QString &appId)
{
    m_private->setAppId(appId);
}

QString VxCefWebView::getAppId()
{
    return m_private->getAppId();
}

void VxCefWebView::setCefPerfBaseTime(qint64 milliseconds)
{
    m_private->setCefPerfBaseTime(milliseconds);
}

void VxCefWebView::setJsApiClient(IJSApiBrowsersGroup *client, int mode)
{
    m_private->setJsApiClient(client, mode);
}

QString VxCefWebView::getTitle()
{
    return m_private->getTitle();
}

bool VxCefWebView::addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers)
{
    return m_private->addLocalResources(providers);
}

bool VxCefWebView::addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags)
{
    return m_private->addLocalResources(mappings, flags);
}

bool VxCefWebView::removeLocalResources(const QStringList &prefixes)
{
    return m_private->removeLocalResources(prefixes);
}

void VxCefWebView::clearLocalResources()
{
    m_private->clearLocalResources();
}

void VxCefWebView::addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    m_private->addLocalFaviconMapping(mappings);
}

void VxCefWebView::removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    m_private->removeLocalFaviconMapping(mappings);
}

void VxCefWebView::clearLocalFaviconMapping()
{
    m_private->clearLocalFaviconMapping();
}

QVariantMap VxCefWebView::getBrowserTraceInfo()
{
    return m_private->getBrowserTraceInfo();
}

void VxCefWebView::setBrowserTraceInfo(const QString &key, const QVariant &value)
{
    m_private->setBrowserTraceInfo(key, value);
}

QVariantMap VxCefWebView::getBrowserTraceIds()
{
    return m_private->getBrowserTraceIds();
}

bool VxCefWebView::setBrowserTraceIds(const QMap<QString, QString> &ids)
{
    return m_private->setBrowserTraceIds(ids);
}

void VxCefWebView::setBrowserSwitch1(bool on)
{
    m_private->setBrowserSwitch1(on);
}

void VxCefWebView::clearCookies()
{
    m_private->clearCookies();
}

void VxCefWebView::setBrowserSwitch2(bool on)
{
    m_private->setBrowserSwitch2(on);
}

void VxCefWebView::setDpiScaleEnabled(bool enabled)
{
    m_private->setDpiScaleEnabled(enabled);
}

void VxCefWebView::enableRedrawOnPaint(bool enabled)
{
    m_private->enableRedrawOnPaint(enabled);
}

void VxCefWebView::markBrowserDestroying()
{
    m_private->markBrowserDestroying();
}

bool VxCefWebView::setWebViewBackgroundColor(int r, int g, int b)
{
    return m_private->setWebViewBackgroundColor(r, g, b);
}

void VxCefWebView::setBrowserSwitch3(bool on)
{
    m_private->setBrowserSwitch3(on);
}

bool VxCefWebView::addNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2)
{
    return m_private->addNamedEntry(name, value1, value2, flag, list1, list2);
}

bool VxCefWebView::removeNamedEntry(const QString &name)
{
    return m_private->removeNamedEntry(name);
}

void VxCefWebView::clearNamedEntries()
{
    m_private->clearNamedEntries();
}

void VxCefWebView::setWebViewApiIntegrity(int value)
{
    m_private->setWebViewApiIntegrity(value);
}

void VxCefWebView::setExtraString(const QString &value)
{
    m_private->setExtraString(value);
}

void VxCefWebView::setCustomHeaders(const QVariantMap &headers)
{
    m_private->setCustomHeaders(headers);
}

void VxCefWebView::setAttachAuthCookies(bool attach)
{
    if (!m_private)
        return;
    m_private->setAttachAuthCookies(attach);
}

void VxCefWebView::setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback)
{
    m_private->setDownloadStatusCallback(callback);
}

void VxCefWebView::changeDownloadOption(intptr_t option)
{
    m_private->changeDownloadOption(option);
}

void VxCefWebView::enableReservedFlagA(bool on)
{
    if (!m_private)
        return;
    m_private->enableReservedFlagA(on);
}

void VxCefWebView::enableMediaAccessRequest(bool on)
{
    if (!m_private)
        return;
    m_private->enableMediaAccessRequest(on);
}

void VxCefWebView::enableAutoMediaAccess(bool grantAll)
{
    if (!m_private)
        return;
    m_private->enableAutoMediaAccess(grantAll);
}

bool VxCefWebView::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    if (!m_private)
        return false;
    return m_private->setMediaAccessPermission(requestId, allow, permissions);
}

void VxCefWebView::forceCreateFlag()
{
    if (!m_private)
        return;
    m_private->forceCreateFlag();
}

void VxCefWebView::setHostValue(int value)
{
    if (!m_private)
        return;
    m_private->setHostValue(value);
}

void VxCefWebView::setCreateWindowFlag()
{
    if (!m_private)
        return;
    m_private->setCreateWindowFlag();
}

void VxCefWebView::SetAccessibilityState(bool on)
{
    if (!m_private)
        return;
    m_private->SetAccessibilityState(on);
}

void VxCefWebView::modifyLocation(const QString &url)
{
    if (!m_private)
        return;
    m_private->modifyLocation(url);
}

void VxCefWebView::setWebViewExtensionAuthInfo(const QString &first, const QString &second)
{
    if (!m_private)
        return;
    m_private->setWebViewExtensionAuthInfo(first, second);
}

void VxCefWebView::setBrowserSettingValue(int value)
{
    if (!m_private)
        return;
    m_private->setBrowserSettingValue(value);
}

void VxCefWebView::setDefaultBackgroundColor(const QString &colour)
{
    if (!m_private)
        return;
    m_private->setDefaultBackgroundColor(colour);
}

void VxCefWebView::setMinimumFontSize(int size)
{
    if (!m_private)
        return;
    m_private->setMinimumFontSize(size);
}

void VxCefWebView::setAllowClose(bool allow)
{
    if (!m_private)
        return;
    m_private->setAllowClose(allow);
}

void VxCefWebView::enableEmptyCookies(bool on)
{
    if (!m_private)
        return;
    m_private->enableEmptyCookies(on);
}

void VxCefWebView::enableIgnoreRedirects(bool on)
{
    if (!m_private)
        return;
    m_private->enableIgnoreRedirects(on);
}

void VxCefWebView::enableUrlAuthorizer(bool on)
{
    if (!m_private)
        return;
    m_private->enableUrlAuthorizer(on);
}

void VxCefWebView::enableReservedFlagB(bool on)
{
    if (!m_private)
        return;
    m_private->enableReservedFlagB(on);
}

void VxCefWebView::setCreateBrowserValue(int value)
{
    if (!m_private)
        return;
    m_private->setCreateBrowserValue(value);
}

VxWebViewAttributes VxCefWebView::getWebViewAttributes()
{
    if (!m_private)
        return 0;
    return m_private->getWebViewAttributes();
}

void VxCefWebView::setWebViewAttributes(VxWebViewAttributes attributes)
{
    if (!m_private)
        return;
    m_private->setWebViewAttributes(attributes);
}

std::shared_ptr<VCefOsrViewDelegate> VxCefWebView::getCefOsrViewDelegate()
{
    if (!m_private)
        return std::shared_ptr<VCefOsrViewDelegate>();
    return m_private->getCefOsrViewDelegate();
}
