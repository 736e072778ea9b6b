#include "browserhost/vxqtcefproxy.h"
#include "osr/ivcefosrviewhandler.h"
#include "osr/vxcefosrtypes.h"
#include "osr/vxcefosrview.h"

#include "hostapi/dcinfo.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/webview_container_factory.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/log_redact.h"
#include "objectmodel/vxqtthreadcall.h"
#include "trace/vcefreliability.h"
#include "trace/vcefsettings.h"
#include "webview/vxcefwebview_private.h"

#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <QVariant>

#include <utility>

namespace {

void registerProxyTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<IJSApiCefBrowser *>("JSApiCefBrowserPtr");
        qRegisterMetaType<qz_stdptr<IJSApiCefBrowser>>("qz_stdptr<IJSApiCefBrowser>");
        return true;
    }();
    (void)registered;
}

// The reference a queued JSApiCefBrowserPtr carries, released on every path.
struct CarriedBrowser {
    CarriedBrowser(VxQtCefProxy *proxy, IJSApiCefBrowser *browser) : m_proxy(proxy), m_browser(browser) {}
    ~CarriedBrowser() { m_proxy->dropCarriedBrowser(m_browser); }
    CarriedBrowser(const CarriedBrowser &) = delete;
    CarriedBrowser &operator=(const CarriedBrowser &) = delete;
    VxQtCefProxy *m_proxy;
    IJSApiCefBrowser *m_browser;
};

QString hexAddress(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

// The host's factory is a Qt object; read on the Qt thread only.
bool factoryAsksPopChildIntegrity(const VxWebViewPopupPolicy &policy)
{
    auto *factoryObject = dynamic_cast<QObject *>(policy.containerFactory);
    return factoryObject && factoryObject->property("PopChildUseApiIntegrity").toBool();
}

} // namespace

QSharedPointer<VxQtCefProxy> VxQtCefProxy::create()
{
    return QSharedPointer<VxQtCefProxy>(new VxQtCefProxy, [](VxQtCefProxy *proxy) {
        if (QThread::currentThread() == proxy->thread())
            delete proxy;
        else
            vxcef::handOver(proxy, [proxy] { proxy->deleteLater(); });
    });
}

VxQtCefProxy::VxQtCefProxy()
    : m_tag(QStringLiteral("VxQtCefProxy %1").arg(reinterpret_cast<quintptr>(this)).toStdWString())
{
    registerProxyTypes();
    // The off-screen notices' argument types.
    vxRegisterOsrMetaTypes();
}

VxQtCefProxy::~VxQtCefProxy()
{
    VxLoggerLite::writeInfo(m_tag, L"~VxQtCefProxy");
    // Queued calls that never arrived leave their references behind.
    QList<IJSApiCefBrowser *> undelivered;
    {
        std::lock_guard<std::mutex> lock(m_carriedMutex);
        undelivered.swap(m_carried);
    }
    for (IJSApiCefBrowser *browser : undelivered)
        browser->Release();
    std::lock_guard<std::mutex> lock(m_browserMutex);
    m_browser.clear();
}

void VxQtCefProxy::carryBrowser(IJSApiCefBrowser *browser)
{
    if (!browser)
        return;
    browser->AddRef();
    std::lock_guard<std::mutex> lock(m_carriedMutex);
    m_carried.append(browser);
}

void VxQtCefProxy::dropCarriedBrowser(IJSApiCefBrowser *browser)
{
    if (!browser)
        return;
    {
        // A reference added by a caller that did not register it is still
        // the slot's to release.
        std::lock_guard<std::mutex> lock(m_carriedMutex);
        m_carried.removeOne(browser);
    }
    browser->Release();
}

bool VxQtCefProxy::onOwnThread() const { return QThread::currentThread() == thread(); }

VxCefWebViewPrivate *VxQtCefProxy::alivePrivate() const { return m_webViewPrivate.data(); }

void VxQtCefProxy::forwardAndWait(const char *what, const std::function<void(VxCefWebViewPrivate *)> &fn)
{
    vxcef::callAndWait(this, what, m_tag, [&] {
        if (VxCefWebViewPrivate *p = alivePrivate())
            fn(p);
    });
}

bool VxQtCefProxy::cloneContainerWaiting(const QString &name)
{
    bool waiting = false;
    forwardAndWait("cloneContainerWaiting", [&](VxCefWebViewPrivate *p) { waiting = p->cloneContainerWaiting(name); });
    return waiting;
}

void VxQtCefProxy::creationFailed()
{
    vxcef::handOver(this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (VxCefWebViewPrivate *p = alivePrivate())
                    p->creationEnded();
            },
            Qt::QueuedConnection);
    });
}

void VxQtCefProxy::privateGone(QObject *)
{
    m_hasPrivate.store(false, std::memory_order_release);
    m_privateAddress.store(0, std::memory_order_release);
    PublishedValues old;
    std::unique_lock<std::mutex> lock(m_valuesMutex);
    std::swap(old, m_published);
    lock.unlock();  // the group's reference goes outside the lock
}

void VxQtCefProxy::publishValues()
{
    PublishedValues values;
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        values.fromPrivate = true;
        values.appId = p->getAppId();
        values.traceId = p->getTraceId();
        p->getBrowserWindowInfo(&values.windowName, &values.offScreen, &values.createWindow);
        values.jsApiClient = p->getJsApiClient();
        values.jsApiClientMode = p->getJsApiClientMode();
        values.downloadStatus = p->downloadStatusCallback();
        publishVisibility(p->isWebviewVisible());
    }
    std::unique_lock<std::mutex> lock(m_valuesMutex);
    std::swap(values, m_published);
    lock.unlock();  // the old group's reference goes outside the lock
}

bool VxQtCefProxy::jsApiClient(vbase::qz_comptr<IJSApiBrowsersGroup> *group, int *mode) const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    if (!m_published.fromPrivate)
        return false;
    if (group)
        *group = m_published.jsApiClient;
    if (mode)
        *mode = m_published.jsApiClientMode;
    return true;
}

VxWebViewDownloadStatusCallback VxQtCefProxy::downloadStatusCallback() const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_published.fromPrivate ? m_published.downloadStatus : VxWebViewDownloadStatusCallback();
}

VxWebViewPopupPolicy VxQtCefProxy::popupPolicy() const
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_popupPolicy;
}

qz_stdptr<IJSApiCefBrowser> VxQtCefProxy::browser() const
{
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return m_browser;
}

HWND VxQtCefProxy::cefParentWindow() const
{
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return m_parentWindow;
}

// ---- plain members, answered from published values ----

void VxQtCefProxy::getBrowserWindowInfo(QString *windowName, bool *offScreen, bool *createWindow)
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    if (!m_published.fromPrivate)
        return;
    if (windowName)
        *windowName = m_published.windowName;
    if (offScreen)
        *offScreen = m_published.offScreen;
    if (createWindow)
        *createWindow = m_published.createWindow;
}

bool VxQtCefProxy::isPopChildUseApiIntegrity()
{
    // The factory is the host's Qt object: its property is read on the Qt
    // thread when the policy is set, and answered from that copy elsewhere.
    if (onOwnThread()) {
        const bool use = factoryAsksPopChildIntegrity(popupPolicy());
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        m_popChildUseApiIntegrity = use;
        return use;
    }
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_popChildUseApiIntegrity;
}

// ---- slots ----

void VxQtCefProxy::SetBrowser(IJSApiCefBrowser *browser)
{
    qz_stdptr<IJSApiCefBrowser> old;
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        old = std::move(m_browser);
        m_browser = browser;
    }
    // the old reference goes here, outside the lock
}

void VxQtCefProxy::SetJSObject(QObject *object) { m_jsObject = object; }

void VxQtCefProxy::SetWebViewPrivate(VxCefWebViewPrivate *webViewPrivate)
{
    if (m_webViewPrivate)
        disconnect(m_webViewPrivate.data(), &QObject::destroyed, this, nullptr);
    m_webViewPrivate = webViewPrivate;
    if (webViewPrivate) {
        // Direct: the mirror clears while the private's QObject base goes.
        connect(webViewPrivate, &QObject::destroyed, this, &VxQtCefProxy::privateGone,
                Qt::DirectConnection);
    }
    m_hasPrivate.store(webViewPrivate != nullptr, std::memory_order_release);
    m_privateAddress.store(reinterpret_cast<quintptr>(webViewPrivate), std::memory_order_release);
    publishValues();
}

void VxQtCefProxy::InvokeMainFrameJS(QString code)
{
    const qz_stdptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return;
    qz_stdptr<IJSApiCefFrame> frame;
    b->GetMainFrame(frame.receive());
    if (!frame)
        return;
    frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

void VxQtCefProxy::SetCefParentWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(m_browserMutex);
    m_parentWindow = window;
}

void VxQtCefProxy::OnJSQuery(QString request, CefCallbackRefPtr callback)
{
    // Not tied to the private: a query still reaches the script core after
    // the widget is gone.
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    if (!core) {
        // Nobody will answer it: the page hears the refusal instead of
        // waiting for ever.
        VxLoggerLite::writeWarning(m_tag, QStringLiteral("OnJSQuery: no script core, query of %1 characters "
                                                         "cancelled")
                                              .arg(request.size())
                                              .toStdWString());
        if (callback)
            callback->Cancel();
        return;
    }
    core->HandleJSQuery(m_jsObject.data(), callback.get(), request);
}

void VxQtCefProxy::OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser)
{
    VxCefWebViewPrivate *p = alivePrivate();
    if (!p) {
        // Nobody will ever show this browser: close it, with what the proxy
        // still holds, and destroy the container it was meant for.
        qz_stdptr<IJSApiCefBrowser> held;
        HWND parent = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_browserMutex);
            held = m_browser;
            parent = m_parentWindow;
            if (held)
                m_parentWindow = nullptr;
        }
        auto forceClose = [](IJSApiCefBrowser *b) {
            qz_stdptr<IJSApiCefBrowserHost> host;
            b->GetHost(host.receive());
            if (host)
                host->CloseBrowser(true);
        };
        if (held) {
            forceClose(held.get());
            if (parent)
                ::DestroyWindow(parent);
        }
        // The browser just created is as orphaned as the held one.
        if (browser && (!held || !held->IsSame(browser.get())))
            forceClose(browser.get());
        return;
    }
    SetBrowser(browser.get());
    VxLoggerLite::writeInfo(m_tag, QStringLiteral("SetBrowser 0x%1").arg(hexAddress(browser.get())).toStdWString());
    p->OnBrowserCreated(this->browser());
}

void VxQtCefProxy::OnRenderViewReady()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRenderViewReady();
}

void VxQtCefProxy::OnRenderAbnormalTerminate(int status)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRenderAbnormalTerminate(status);
}

void VxQtCefProxy::OnPopupWindow(QString url, qlonglong frameId, VxWebViewWindowOpenDisposition disposition)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPopupWindow(url, frameId, disposition);
}

void VxQtCefProxy::OnLoadStart(VxWebViewFrame *frame)
{
    forwardAndWait("OnLoadStart", [&](VxCefWebViewPrivate *p) { p->OnLoadStart(frame); });
}

void VxQtCefProxy::OnLoadFinished(JSApiCefBrowserPtr browser, bool isMain, qlonglong frameId, QString url,
                                  int statusCode)
{
    CarriedBrowser carried(this, browser);
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        SetBrowser(browser);
        p->OnLoadFinished(browser, isMain, frameId, url, statusCode);
    }
}

void VxQtCefProxy::OnLoadError(bool isMain, qlonglong frameId, QString failedUrl, QString errorText, int errorCode)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLoadError(isMain, frameId, failedUrl, errorText, errorCode);
}

void VxQtCefProxy::OnLinkClicked(QString url, qlonglong frameId)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLinkClicked(url, frameId);
}

void VxQtCefProxy::OnChromeWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeWidgetWinMessage(window, message, wParam, lParam);
}

void VxQtCefProxy::OnChromeRenderWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeRenderWidgetWinMessage(window, message, wParam, lParam);
}

void VxQtCefProxy::OnBeforeResourceLoad(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                        CefRequestCallBackRefPtr callback)
{
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        p->OnBeforeResourceLoad(browser, frame, request, callback);
        return;
    }
    if (callback)
        callback->Cancel();
}

void VxQtCefProxy::OnTitleChange(QString title)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnTitleChange(title);
}

void VxQtCefProxy::OnFaviconURLChange(QStringList urls)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFaviconURLChange(urls);
}

void VxQtCefProxy::OnAddressChange(JSApiCefBrowserPtr browser, QString url)
{
    CarriedBrowser carried(this, browser);
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        SetBrowser(browser);
        p->OnAddressChange(browser, url);
    }
}

void VxQtCefProxy::OnFullscreenModeChange(bool fullScreen)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFullscreenModeChange(fullScreen);
}

void VxQtCefProxy::OnJavaScriptException(VxWebViewJavaScriptException exception)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnJavaScriptException(exception);
}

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

void VxQtCefProxy::OnRequestMediaAccessPermission(bool isMainFrame, qlonglong frameId, QString origin,
                                                  uint permissions, int requestId)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRequestMediaAccessPermission(isMainFrame, frameId, origin, permissions, requestId);
}

void VxQtCefProxy::OnDragEnter(QStringList fileNames)
{
    forwardAndWait("OnDragEnter", [&](VxCefWebViewPrivate *p) { p->OnDragEnter(fileNames); });
}

void VxQtCefProxy::OnFindResult(int identifier, int count, QRect selection, int activeMatchOrdinal, bool finalUpdate)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFindResult(identifier, count, selection, activeMatchOrdinal, finalUpdate);
}

void VxQtCefProxy::OnPdfPrintFinished(QString path, bool ok)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPdfPrintFinished(path, ok);
}

void VxQtCefProxy::OnPreKeyBoardEvent(int modifiers, int keyCode, int type)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnPreKeyBoardEvent(modifiers, keyCode, type);
}

void VxQtCefProxy::OnKeyBoardEvent(int modifiers, int keyCode, int type)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnKeyBoardEvent(modifiers, keyCode, type);
}

void VxQtCefProxy::OnBeforeContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeContextMenu(params, model);
}

void VxQtCefProxy::RunContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model,
                                  CefRunContextMenuCallbackRefPtr callback)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRunContextMenu(params, model, callback);
}

bool VxQtCefProxy::OnContextMenuCommand(CefContextMenuParamsRefPtr params, int commandId, int eventFlags)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        return p->OnContextMenuCommand(params, commandId, eventFlags);
    return false;
}

void VxQtCefProxy::OnNewBrowserWindowCreated(VxCefHandlerPtr handler, QString windowName)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnNewBrowserWindowCreated(handler, windowName);
}

void VxQtCefProxy::OnWindowDestroying()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnWindowDestroying();
}

void VxQtCefProxy::OnConsoleMessage(QString message, QString source, int line)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnConsoleMessage(message, source, line);
}

void VxQtCefProxy::OnOpenURLFromTab(VxWebViewOpenURLContext context, bool &handled)
{
    forwardAndWait("OnOpenURLFromTab", [&](VxCefWebViewPrivate *p) { p->OnOpenURLFromTab(context, handled); });
}

void VxQtCefProxy::OnBeforeBrowser(bool &allow, QString url)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeBrowser(allow, url);
}

void VxQtCefProxy::OnInterceptReliableProtocol(QString url)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnInterceptReliableProtocol(url);
}

void VxQtCefProxy::OnInterceptBrowser(bool &allow, QString url, int transitionType, int resourceType,
                                      bool userGesture, bool isRedirect)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnInterceptBrowser(allow, url, transitionType, resourceType, userGesture, isRedirect);
}

void VxQtCefProxy::OnResourceLoadError(QString url, int resourceType)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnResourceLoadError(url, resourceType);
}

void VxQtCefProxy::OnResourceLoadComplete(QString url, int resourceType, QString method, int status, int httpCode,
                                          int netError, QString ip, int port, int durationMs)
{
    VxCefWebViewPrivate *p = alivePrivate();
    if (!p)
        return;
    p->OnResourceLoadComplete(url, resourceType, method, status, httpCode, netError, ip, port, durationMs);
    // A receiver of the private's signals may have destroyed the web view.
    p = alivePrivate();
    if (!p)
        return;
    const QString appId = p->getAppId();
    const VCefLoadUrlTrace::TraceIds ids = p->loadUrlTrace()->ids;
    const bool success = vcefreliability::isSuccess(status, httpCode, netError);
    if (!success) {
        const std::wstring tag = QStringLiteral("VxCefHandler::OnResourceLoadComplete %1")
                                     .arg(vlog::text(appId))
                                     .toStdWString();
        VxLoggerLite::writeWarning(
            tag, QStringLiteral("host:%1 port:%2 status:%3 http code:%4 cef error code:%5 duration:%6 "
                                "resource type:%7 method:%8 url:%9")
                     // One pass: a "%n" inside a value stays text.
                     .arg(vlog::text(ip), QString::number(port), QString::number(status), QString::number(httpCode),
                          QString::number(netError), QString::number(durationMs), QString::number(resourceType),
                          vlog::text(method), vlog::url(url))
                     .toStdWString());
        if (vcefreliability::isReliabilityReportBlocked(appId)
            || vcefreliability::isIgnoredReliabilityFailure(httpCode, netError, resourceType))
            return;
    } else if (vcefreliability::isReliabilityReportBlocked(appId)) {
        return;
    }
    const QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    ReportNetworkReliability(success, url, host, ip, appId, netError, method, httpCode, durationMs, ids);
}

void VxQtCefProxy::ReportNetworkReliability(bool success, const QString &url, const QString &host,
                                            const QString &ip, const QString &appId, int netError,
                                            const QString &method, int httpCode, int durationMs,
                                            const VCefLoadUrlTrace::TraceIds &ids)
{
    if (vcefreliability::isFirebasePlatform())
        return;
    const QString pluginVer = vcefreliability::pluginVersion();
    VDcInfoC *dc = VDcInfoC::instance();
    if (!dc || !dc->isPolished())
        return;
    const int rate = success ? vcefsettings::reliabilitySuccessRate(appId, url)
                             : vcefsettings::reliabilityFailRate(appId, url);
    const vcefsettings::ReportSample sample = vcefsettings::sampleOf(rate);
    const QHash<QString, QString> fields = vcefreliability::reliabilityFields(
        success, url, host, ip, appId, netError, method, httpCode, durationMs, sample.text, pluginVer, ids);
    dc->postGeneralEvent(QStringLiteral("monitorcenter_network_web"), fields, 0, 0,
                         static_cast<VDcProbability>(sample.probability), true);
}

void VxQtCefProxy::OnResourceLoadComplete(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                          CefResponseRefPtr response)
{
    // Called on the engine's IO thread, which waits: the signal is emitted
    // on this object's thread, and only when someone listens.
    if (m_resourceLoadReceivers.load(std::memory_order_acquire) <= 0)
        return;
    forwardAndWait("OnResourceLoadComplete",
                   [&](VxCefWebViewPrivate *p) { p->OnResourceLoadComplete(browser, frame, request, response); });
}

void VxQtCefProxy::resourceLoadReceiversChanged(int delta)
{
    m_resourceLoadReceivers.fetch_add(delta, std::memory_order_acq_rel);
}

void VxQtCefProxy::OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLoadingStateChange(isLoading, canGoBack, canGoForward);
}

void VxQtCefProxy::OnBeforeBrowser(QString url, bool userGesture, bool isRedirect)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeBrowser(url, userGesture, isRedirect);
}

void VxQtCefProxy::OnBeforeResourceLoad()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeResourceLoad();
}

void VxQtCefProxy::OnResourceRedirect(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                      QString newUrl)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnResourceRedirect(browser, frame, request, newUrl);
}

void VxQtCefProxy::OnFileDialog(int mode, QString title, QString defaultPath, QStringList acceptFilters,
                                CefFileDialogCallBackRefPtr callback, bool handled)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFileDialog(mode, title, defaultPath, acceptFilters, callback, handled);
}

void VxQtCefProxy::OnMainResourceVerificationFailed(QString url)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnMainResourceVerificationFailed(url);
}

void VxQtCefProxy::OnRecordFocusWnd(bool focused)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->recordFocusWnd(focused);
}

bool VxQtCefProxy::isActiveWindow()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        return p->isActiveWindow();
    return false;
}

void VxQtCefProxy::setOsrEnable(bool enable) { m_osrEnable.store(enable, std::memory_order_release); }

void VxQtCefProxy::setUseQOsrWidget(bool use) { m_useQOsrWidget.store(use, std::memory_order_release); }

void VxQtCefProxy::setPopupPolicy(VxWebViewPopupPolicy policy)
{
    const bool use = onOwnThread() && factoryAsksPopChildIntegrity(policy);
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_popupPolicy = policy;
    m_popChildUseApiIntegrity = use;
}

void VxQtCefProxy::OnMouseDown() {}

void VxQtCefProxy::setWebViewApiIntegrity(WebContainerApiIntegrity level)
{
    m_apiIntegrity.store(int32_t(level), std::memory_order_release);
    const qz_stdptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return;
    const vbase::qz_comptr<IJSApiCefBrowserExt> ext(b.get());
    if (ext)
        ext->SetApiIntegrity(int32_t(level));
}

JsApiIntegrity VxQtCefProxy::getApiIntegrity()
{
    return JsApiIntegrity(m_apiIntegrity.load(std::memory_order_acquire));
}

bool VxQtCefProxy::isWebviewVisible()
{
    // Engine thread 0 asks without waiting for the Qt thread, which may be
    // waiting for thread 0 itself.
    return m_hasPrivate.load(std::memory_order_acquire) && m_webviewVisible.load(std::memory_order_acquire);
}

QString VxQtCefProxy::getTraceId()
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_published.traceId;
}

QString VxQtCefProxy::getAppId()
{
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_published.appId;
}

void VxQtCefProxy::OnBeforeClose()
{
    VxLoggerLite::writeInfo(m_tag, L"VxQtCefProxy::OnBeforeClose");
    SetBrowser(nullptr);
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeClose();
}

void VxQtCefProxy::onBrowserMouseMoveEvent(QPoint point)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->notifyBrowserMouseMove(point);
}

void VxQtCefProxy::onBrowserLButtonUpEvent(QPoint point)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->notifyBrowserLButtonUp(point);
}

void VxQtCefProxy::onLButtonUpForwardToParent()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->syncBrowserLbuttonUp();
}

void VxQtCefProxy::onBrowserWinEvent(uint message, qlonglong wParam, qlonglong lParam)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeWidgetWinMessage(0, message, uint(quint64(wParam) & 0xFFFFFFFFu),
                                    uint(quint64(lParam) & 0xFFFFFFFFu));
}

void VxQtCefProxy::OnBrowserException(int code)
{
    SetBrowser(nullptr);
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->onBrowserException(code);
}

void VxQtCefProxy::OnGetCustomHeader(QUrl url, QMap<QString, QString> &headers)
{
    forwardAndWait("OnGetCustomHeader", [&](VxCefWebViewPrivate *p) { p->OnGetCustomHeader(url, headers); });
}

void VxQtCefProxy::OnGetCustomHeaderPartial(QUrl url, QMap<QString, QString> &headers)
{
    forwardAndWait("OnGetCustomHeaderPartial",
                   [&](VxCefWebViewPrivate *p) { p->OnGetCustomHeaderPartial(url, headers); });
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

void VxQtCefProxy::OnCursorChange(int cursorType)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnCursorChange(cursorType);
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

bool vxProxyHasPrivate(const VxQtCefProxy &proxy) { return proxy.hasWebViewPrivate(); }

bool vxProxyHasPrivate(const QSharedPointer<VxQtCefProxy> &proxy) { return proxy && proxy->hasWebViewPrivate(); }
