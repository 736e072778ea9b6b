// Browser life span: the browser's arrival, the engine's close request and
// the release of everything tied to the browser before it goes.
#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/jsapicef_scopedlock.h"
#include "browserhost/vxcefwebview_types.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace {

constexpr int32_t kUiThread = 0;
constexpr int32_t kIoThread = 5;

QString hexAddress(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

// Tasks on the handler hold the complete object, so they count one reference.
VxCefHandlerObject *completeObject(VxCefHandler *handler)
{
    return static_cast<VxCefHandlerObject *>(handler);
}

} // namespace

HRESULT VxCefHandler::OnAfterCreated(IJSApiCefBrowser *browser)
{
    // From here on the browser window's messages reach this handler.
    if (browser) {
        const vbase::qz_comptr<IJSApiCefBrowserExt> extension(browser);
        if (extension)
            extension->SetWindowMessageHandler(static_cast<IJSAPICefBrowseWindowMessageHandle *>(this));
    }
    vxRequireUIThread();

    VxLoggerLite::writeInfo(m_logTag,
                            QStringLiteral("OnAfterCreated browser: 0x%1").arg(hexAddress(browser)).toStdWString());

    vbase::qz_comptr<IJSApiCefBrowser> replaced;
    bool needCookieManager = false;
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        replaced = std::move(m_browser);
        m_browser = browser;
        needCookieManager = !m_cookieManager;
    }
    m_browserClosing.store(false, std::memory_order_release);
    if (replaced)
        VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnAfterCreated already has m_browser: %1")
                                              .arg(hexAddress(replaced.get()))
                                              .toStdWString());
    replaced.clear();

    bindAuthInfo(browser);
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (browser && FAILED(browser->GetHost(host.receive())))
        host.clear();
    if (host && m_dragDropEnabled.load(std::memory_order_acquire)) {
        const vbase::qz_comptr<IJSApiCefBrowserHostExt> hostExtension(host.get());
        if (hostExtension)
            hostExtension->SetDragDropEnabled(true);
    }
    if (host && needCookieManager) {
        vbase::qz_comptr<IJSApiCefRequestContext> context;
        vbase::qz_comptr<IJSApiCefCookieManager> manager;
        if (SUCCEEDED(host->GetRequestContext(context.receive())) && context)
            context->GetCookieManager(nullptr, manager.receive());
        if (manager)
            adoptCookieManager(manager.get(), nullptr, true);
    }
    if (vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager())
        manager->SetHttpCookieEnabled(m_httpCookieEnabled.load(std::memory_order_acquire));

    registerChromeWidget();

    if (!m_clone) {
        OnBrowserCreated();
    } else {
        const QSharedPointer<VxQtCefProxy> opener = parentProxy();
        const QString name = QString::fromStdWString(newWindowName());
        if (vxcef::queueToProxy(opener, vxcef::ProxyNeed::Set, "OnNewBrowserWindowCreated", m_logTag,
                                Q_ARG(VxCefHandlerPtr, this), Q_ARG(QString, name))) {
            // The notice carries a plain pointer; a reference queued right
            // behind it keeps this handler alive until the opener has taken
            // it (or the notice was dropped with its proxy).
            vbase::qz_comptr<IClientHandler> keep(static_cast<IClientHandler *>(this));
            QObject *openerObject = static_cast<QObject *>(opener.data());
            vxcef::handOver(openerObject, [&] {
                QMetaObject::invokeMethod(openerObject, [keep]() {}, Qt::QueuedConnection);
            });
        }
    }

    replayNamedEntries(browser);
    return S_OK;
}

HRESULT VxCefHandler::OnBrowserCreated()
{
    VxLoggerLite::writeInfo(m_logTag, L"OnBrowserCreated");
    // Asked again while the browser closes (a receiver of the close notice
    // may ask): a closing browser is not reported as a new one.
    if (m_browserClosing.load(std::memory_order_acquire)) {
        VxLoggerLite::writeInfo(m_logTag, L"OnBrowserCreated: the browser is closing, nothing reported");
        return S_OK;
    }
    const qz_stdptr<IJSApiCefBrowser> current = browser();
    // Also sent when the web view is already gone: the proxy then closes the
    // orphaned browser, which nothing else would ever close.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Set, "OnBrowserCreated", m_logTag,
                        Q_ARG(qz_stdptr<IJSApiCefBrowser>, current));
    // Also asked on the Qt thread: the off-screen handler is told on engine
    // thread 0, where its browser host lives.
    if (current) {
        if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
            JSApiCef::callOrPost(JSApiCef::TID_UI, &VxCefOsrHandler::OnAfterCreated,
                                 vbase::qz_comptr<VxCefOsrHandler>(holder->get()), current);
    }
    return S_OK;
}

HRESULT VxCefHandler::DoClose(IJSApiCefBrowser *, bool *first, bool *second)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(m_logTag, L"DoClose");

    if (osrHandler()) {
        if (second)
            *second = false;
        return S_OK;
    }

    // Once per handler, whether or not a web view listens.
    if (!m_windowDestroyingNotified) {
        m_windowDestroyingNotified = true;
        vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnWindowDestroying", m_logTag);
    }
    if (first && m_allowClose.load(std::memory_order_acquire))
        *first = true;
    if (second)
        *second = true;
    return S_OK;
}

HRESULT VxCefHandler::OnBeforeClose(IJSApiCefBrowser *browser)
{
    vxRequireUIThread();
    m_browserClosing.store(true, std::memory_order_release);
    const vbase::qz_comptr<IJSApiCefBrowser> current = this->browser();
    VxLoggerLite::writeInfo(
        m_logTag, QStringLiteral("OnBeforeClose, m_browser %1").arg(hexAddress(current.get())).toStdWString());

    reportAuthInfoTrack(browser);

    UnhookChromeWidgetWinProc();

    // The off-screen handler goes with the browser; its holder has it
    // destroyed on thread 0.
    vbase::qz_comptr<OsrHandlerHolder> osrHolder;
    {
        std::lock_guard<std::mutex> lock(m_osrMutex);
        osrHolder = std::move(m_osrHandlerHolder);
    }
    if (osrHolder)
        osrHolder->get()->OnBeforeClose(browser);
    osrHolder.clear();

    // The close notice runs on the application's thread: at once when that is
    // this thread, queued otherwise. It keeps the handler alive until it ran
    // and reaches the proxy only while the proxy exists.
    if (const QSharedPointer<VxQtCefProxy> target = proxy()) {
        vbase::qz_comptr<IClientHandler> keep(static_cast<IClientHandler *>(this));
        QPointer<QObject> guarded(static_cast<QObject *>(target.data()));
        const std::wstring tag = m_logTag;
        QCoreApplication *app = QCoreApplication::instance();
        vxcef::handOver(app, [&] {
            QMetaObject::invokeMethod(
                app,
                [keep, guarded, tag]() {
                    // No lock around the notice: the widget and the host run
                    // in it, and a nested loop there may bring another close.
                    if (guarded)
                        vxcef::invokeAndWait(guarded.data(), "OnBeforeClose", tag);
                },
                Qt::AutoConnection);
        });
    }

    // The opener's proxy forgets the browser it kept for this pop-up; the
    // proxy is touched only on its own thread.
    QSharedPointer<VxQtCefProxy> opener;
    {
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        opener = std::move(m_parentProxy);
    }
    if (opener) {
        QObject *openerObject = static_cast<QObject *>(opener.data());
        const std::wstring tag = m_logTag;
        vxcef::handOver(openerObject, [&] {
            QMetaObject::invokeMethod(
                openerObject,
                [opener, tag]() {
                    vxcef::invokeAndWait(static_cast<QObject *>(opener.data()), "SetBrowser", tag,
                                         Q_ARG(IJSApiCefBrowser *, nullptr));
                },
                Qt::AutoConnection);
        });
        opener.reset();
    }

    bool hasResourceManager = false;
    {
        std::lock_guard<std::mutex> lock(m_resourceMutex);
        hasResourceManager = bool(m_localResourceManagerHolder);
    }
    if (hasResourceManager
        && !JSApiCef::postToThread(kIoThread, 0, &VxCefHandler::releaseLocalResourceManager,
                                   completeObject(this)))
        VxLoggerLite::writeWarning(m_logTag, L"OnBeforeClose: releasing the local resource manager "
                                             L"could not be posted");

    if (browser)
        browser->StopLoad();

    releaseIoThreadObject();

    if (current && browser && current->GetIdentifier() == browser->GetIdentifier())
        removeBrowser();

    // Nobody can answer a parked media request any more.
    cancelParkedMediaRequests(L"OnBeforeClose");
    return S_OK;
}

HRESULT VxCefHandler::OnBrowserException(int32_t code)
{
    // Reported by the host from wherever the failure was seen: no thread
    // assertion.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Set, "OnBrowserException", m_logTag,
                        Q_ARG(int, code));
    return S_OK;
}

void VxCefHandler::removeBrowser()
{
    vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return;
    if (!JSApiCef::currentlyOn(kUiThread)) {
        JSApiCef::postToThread(kUiThread, 0, &VxCefHandler::removeBrowser, completeObject(this));
        return;
    }

    if (current->IsLoading())
        current->StopLoad();
    VxLoggerLite::writeInfo(
        m_logTag, QStringLiteral("removeBrowser, m_browser %1").arg(hexAddress(current.get())).toStdWString());
    traceBrowser(current.get(), "removeBrowser", m_logTag.c_str());

    vbase::qz_comptr<IJSApiCefBrowser> released;
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        if (m_browser.get() == current.get())
            released = std::move(m_browser);
    }
    // The references go after the lock: a last release runs engine code.
}

void VxCefHandler::releaseIoThreadObject()
{
    // The request chain lives on thread 5 only.
    if (!JSApiCef::currentlyOn(kIoThread)) {
        JSApiCef::postToThread(kIoThread, 0, &VxCefHandler::releaseIoThreadObject, completeObject(this));
        return;
    }
    if (!m_requestChain)
        return;
    m_proxyGone.store(true, std::memory_order_release);
    m_requestChain.clear();
    m_appServiceHandler.clear();
    m_appServiceExtraHandler.clear();
}

void VxCefHandler::releaseLocalResourceManager()
{
    vbase::qz_comptr<IUnknown> holder;
    {
        std::lock_guard<std::mutex> lock(m_resourceMutex);
        holder = std::move(m_localResourceManagerHolder);
    }
    // Dropped after the lock; the manager itself dies on thread 5.
}

bool VxCefHandler::traceBrowser(IJSApiCefBrowser *, const char *, const wchar_t *)
{
    return true;
}
