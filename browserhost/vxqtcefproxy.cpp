/*
 * Builds and destroys the per-view receiver and keeps the state that engine threads read from it.
 * SetWebViewPrivate attaches the private, and publishValues copies its ids, window info and script
 * client under m_valuesMutex; readers elsewhere take those copies or atomics instead of asking the
 * private. When the private dies, privateGone empties the same copies. The browser and parent
 * window sit behind a second mutex, the references of queued calls behind a third, and no method
 * here holds two of them at once. Slots that use the private directly must run on the Qt thread.
 */
#include "browserhost/vxqtcefproxy.h"
#include "osr/vxcefosrtypes.h"

#include "hostapi/vxloggerlite.h"
#include "hostapi/webview_container_factory.h"
#include "objectmodel/vxqtthreadcall.h"
#include "webview/vxcefwebview_private.h"

#include <QThread>
#include <QVariant>

#include <utility>

namespace {

void registerProxyTypes()
{
    // The static's initializer runs once per process, however many proxies are built, and C++
    // makes that first run thread-safe.
    static const bool registered = [] {
        // Queued calls look argument types up by the name written in the slot signature, so the
        // raw pointer is registered under its alias. Copying such an argument adds no reference,
        // which is why carryBrowser exists.
        qRegisterMetaType<IJSApiCefBrowser *>("JSApiCefBrowserPtr");
        qRegisterMetaType<qz_stdptr<IJSApiCefBrowser>>("qz_stdptr<IJSApiCefBrowser>");
        return true;
    }();
    (void)registered;
}

// The host's factory is a Qt object; read on the Qt thread only.
bool factoryAsksPopChildIntegrity(const VxWebViewPopupPolicy &policy)
{
    // A null factory, or one that is not a QObject, answers false, and so does a missing property,
    // whose invalid QVariant converts to false.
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

// The tag ends in the object's address in decimal, so a proxy at 0x1000 logs as "VxQtCefProxy
// 4096".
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
        // The list is swapped out first, so that no Release runs while m_carriedMutex is held.
        std::lock_guard<std::mutex> lock(m_carriedMutex);
        undelivered.swap(m_carried);
    }
    for (IJSApiCefBrowser *browser : undelivered)
        browser->Release();
    std::lock_guard<std::mutex> lock(m_browserMutex);
    m_browser.clear();
}

// The list keeps one entry per call, not per browser: two calls for the same browser add two
// references and two entries.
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
        // Takes out a single entry, to match the single Release below. With a browser carried
        // twice, one drop leaves one entry and one reference for the other queued call.
        m_carried.removeOne(browser);
    }
    browser->Release();
}

bool VxQtCefProxy::onOwnThread() const { return QThread::currentThread() == thread(); }

VxCefWebViewPrivate *VxQtCefProxy::alivePrivate() const { return m_webViewPrivate.data(); }

// The lambda may capture by reference because the caller's frame stays in place while it waits.
// The private is looked up inside it, at the time it runs; if it has gone, fn is skipped and the
// caller's out-parameters keep their values.
void VxQtCefProxy::forwardAndWait(const char *what, const std::function<void(VxCefWebViewPrivate *)> &fn)
{
    vxcef::callAndWait(this, what, m_tag, [&] {
        if (VxCefWebViewPrivate *p = alivePrivate())
            fn(p);
    });
}

void VxQtCefProxy::creationFailed()
{
    vxcef::handOver(this, [this] {
        // Queued even when this already runs on the Qt thread, so creationEnded does not run
        // inside the code that reported the failure. With the proxy as context, Qt drops the call
        // if the proxy is destroyed first.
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
    // Leaves a default PublishedValues behind: fromPrivate is false, the ids are empty and the
    // mode is -1. The popup policy is a separate field and survives.
    std::swap(old, m_published);
    lock.unlock();  // the group's reference goes outside the lock
}

// The private's getters run before the lock is taken, so they may safely reach code that locks
// m_valuesMutex. The whole struct is then swapped in at once, and readers cannot see an old app id
// beside a new trace id. Without a private this publishes the defaults.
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

// The copy holds its own reference, so the caller can go on using the browser after SetBrowser has
// replaced it.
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
        // popupPolicy locks m_valuesMutex itself and must return before the lock below; std::mutex
        // is not recursive.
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
    // Without this, the later death of a replaced private would run privateGone and wipe the
    // values of the new one. It also keeps a repeated call with the same private from connecting
    // twice.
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
    // Must follow the assignment of m_webViewPrivate, which publishValues reads; a null private
    // thus clears the copies.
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

void VxQtCefProxy::OnFileDialog(int mode, QString title, QString defaultPath, QStringList acceptFilters,
                                CefFileDialogCallBackRefPtr callback, bool handled)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFileDialog(mode, title, defaultPath, acceptFilters, callback, handled);
}

void VxQtCefProxy::setOsrEnable(bool enable) { m_osrEnable.store(enable, std::memory_order_release); }

void VxQtCefProxy::setUseQOsrWidget(bool use) { m_useQOsrWidget.store(use, std::memory_order_release); }

void VxQtCefProxy::setPopupPolicy(VxWebViewPopupPolicy policy)
{
    // Read before the lock, so the host's property code does not run under it. Off the Qt thread
    // the factory is left alone and the copy becomes false until isPopChildUseApiIntegrity next
    // runs on the Qt thread.
    const bool use = onOwnThread() && factoryAsksPopChildIntegrity(policy);
    std::lock_guard<std::mutex> lock(m_valuesMutex);
    m_popupPolicy = policy;
    m_popChildUseApiIntegrity = use;
}

void VxQtCefProxy::OnMouseDown() {}

void VxQtCefProxy::setWebViewApiIntegrity(WebContainerApiIntegrity level)
{
    // Stored before the browser is looked up, so getApiIntegrity reports the level even when there
    // is no browser yet.
    m_apiIntegrity.store(int32_t(level), std::memory_order_release);
    const qz_stdptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return;
    const vbase::qz_comptr<IJSApiCefBrowserExt> ext(b.get());
    if (ext)
        ext->SetApiIntegrity(int32_t(level));
}

// Converts the stored number as it is: level 2 comes back as 2, and 0 is the answer before the
// first setWebViewApiIntegrity.
JsApiIntegrity VxQtCefProxy::getApiIntegrity()
{
    return JsApiIntegrity(m_apiIntegrity.load(std::memory_order_acquire));
}

// privateGone does not reset the visibility flag, so m_hasPrivate has to be tested with it.
bool VxQtCefProxy::isWebviewVisible()
{
    // Engine thread 0 asks without waiting for the Qt thread, which may be
    // waiting for thread 0 itself.
    return m_hasPrivate.load(std::memory_order_acquire) && m_webviewVisible.load(std::memory_order_acquire);
}

// Empty without a private, since losing it puts default values in place.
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

// The answer is a snapshot: off the Qt thread, the private may go right after it is read.
bool vxProxyHasPrivate(const VxQtCefProxy &proxy) { return proxy.hasWebViewPrivate(); }

bool vxProxyHasPrivate(const QSharedPointer<VxQtCefProxy> &proxy) { return proxy && proxy->hasWebViewPrivate(); }
