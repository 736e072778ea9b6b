/*
 * Owns the process-wide browser host object and carries browser-creation requests to engine thread
 * 0. CreateBrowser packs its arguments into one parameter and either goes on at once or posts
 * runCreateTask; both paths end in CreateBrowserInProperThread, where the client handler is asked
 * to make the browser. The same object maps browser windows to handlers, so that route() can pass
 * on render-widget messages. The wrapper, posted tasks and running route() calls share a reference
 * count that decides when the object is deleted, while retire() ends its service earlier, on the
 * Qt thread.
 */
#include "browserhost/vxhostbrowserapp.h"

#include "browserhost/plugin_path.h"
#include "browserhost/temp_window_win.h"
#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxqtcefproxy_owner.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/engine_assert.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"
#include "objectmodel/vjstask.h"
#include "trace/vtimelens.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace {

const std::wstring kTag = L"VxCefWebView::VxHostBrowserApp";

// Module-wide state of the wrapper.
std::atomic<VxHostBrowserApp *> g_app{nullptr};
// Set once the wrapper exists and not reset when it goes, so no second wrapper is made after the
// first was destroyed.
std::atomic<int> g_created{0};
QPointer<VxHostBrowserAppQtWrapper> g_wrapper;

// A request that ends here without a browser is told to its web view, which
// would otherwise wait for a browser that never comes.
void reportNoBrowser(IClientHandler *handler)
{
    if (!handler)
        return;
    // A handler that does not also implement VxQtCefProxyOwner has no proxy to tell and is passed
    // over without a log entry.
    const auto *owner = dynamic_cast<const VxQtCefProxyOwner *>(handler);
    if (!owner)
        return;
    // The local shared pointer keeps the proxy alive until creationFailed() returns.
    if (const QSharedPointer<VxQtCefProxy> proxy = owner->proxy())
        proxy->creationFailed();
}

} // namespace

// --- task reference ------------------------------------------------------------

VxHostBrowserApp::TaskReference::TaskReference(VxHostBrowserApp *app) : m_app(app)
{
    // Relaxed order is enough to add a reference, since the caller already has a valid object. The
    // ordering that deletion needs is in release().
    if (m_app)
        m_app->m_references.fetch_add(1, std::memory_order_relaxed);
}

// Goes through the counting constructor, so each copy made while the task is built and run adds
// one reference and its destructor takes one away.
VxHostBrowserApp::TaskReference::TaskReference(const TaskReference &other) : TaskReference(other.m_app) {}

VxHostBrowserApp::TaskReference::~TaskReference()
{
    if (m_app)
        VxHostBrowserApp::release(m_app);
}

// --- application object ----------------------------------------------------------

VxHostBrowserApp::VxHostBrowserApp() : QObject(nullptr)
{
    // Registration by name lets these types travel as arguments of queued signals and calls. The
    // ids are kept so that retire() can unregister them.
    m_metatypeIds.reserve(25);
    m_metatypeIds.push_back(qRegisterMetaType<CefCallbackRefPtr>("CefCallbackRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefRequestCallBackRefPtr>("CefRequestCallBackRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefRequestRefPtr>("CefRequestRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefFrameRefPtr>("CefFrameRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefBrowserRefPtr>("CefBrowserRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewJavaScriptException>("VxWebViewJavaScriptException"));
    m_metatypeIds.push_back(qRegisterMetaType<CefDownloadItemRefPtr>("CefDownloadItemRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefBeforeDownloadCallbackRefPtr>("CefBeforeDownloadCallbackRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewDownloadItem>("VxWebViewDownloadItem"));
    m_metatypeIds.push_back(qRegisterMetaType<CefDownloadItemCallbackRefPtr>("CefDownloadItemCallbackRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefContextMenuParamsRefPtr>("CefContextMenuParamsRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefMenuModelRefPtr>("CefMenuModelRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewContextParams>("VxWebViewContextParams"));
    m_metatypeIds.push_back(qRegisterMetaType<CefRunContextMenuCallbackRefPtr>("CefRunContextMenuCallbackRefPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<QSharedPointer<VxWebViewBeforeDownloadCallback>>(
        "QSharedPointer<VxWebViewBeforeDownloadCallback>"));
    m_metatypeIds.push_back(qRegisterMetaType<QSharedPointer<VxWebViewDownloadItemCallback>>(
        "QSharedPointer<VxWebViewDownloadItemCallback>"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewScheme>("VxWebViewScheme"));
    m_metatypeIds.push_back(qRegisterMetaType<CefClientPtr>("CefClientPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewClickedContext>("VxWebViewClickedContext"));
    m_metatypeIds.push_back(qRegisterMetaType<VxWebViewInterceptBrowserData>("VxWebViewInterceptBrowserData"));
    m_metatypeIds.push_back(qRegisterMetaType<CefCookieVisitorPtr>("CefCookieVisitorPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefDeleteCookiesCallbackPtr>("CefDeleteCookiesCallbackPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefCompletionCallbackPtr>("CefCompletionCallbackPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefSetCookieCallbackPtr>("CefSetCookieCallbackPtr"));
    m_metatypeIds.push_back(qRegisterMetaType<CefFileDialogCallBackRefPtr>("CefFileDialogCallBackRefPtr"));
    // From here on a render-widget message on another thread can reach this object, so it is the
    // last step of construction.
    setChromeRenderWidgetRouter(this);
}

VxHostBrowserApp::~VxHostBrowserApp()
{
    // Reached through release() once nothing refers to the object; the
    // teardown itself belongs to retire() on the Qt thread.
    if (!isRetired())
        retire();
}

void VxHostBrowserApp::retire()
{
    // The exchange lets one caller through and makes repeated calls harmless. The flag is raised
    // before the teardown, so a creation task that starts from now on drops its request.
    if (m_retired.exchange(true, std::memory_order_acq_rel))
        return;
    // Uninstalled first, so no new message finds the object. A route() call already under way
    // holds its own reference.
    setChromeRenderWidgetRouter(nullptr);
    TempWindowWin::destroyInstance();
    // Types declared to the metatype system stay: Qt refuses to drop them.
    for (int id : m_metatypeIds)
        QMetaType::unregisterType(id);
    m_metatypeIds.clear();
    // m_chromeWidgets is not cleared here, because it is changed on engine thread 0; its entries
    // go with the object.
    m_focusWindows.clear();
}

void VxHostBrowserApp::release(VxHostBrowserApp *app)
{
    // fetch_sub returns the count before the subtraction, so 1 means that the last reference has
    // just gone. That may happen on an engine thread, when a task or a message outlives the
    // wrapper.
    if (app && app->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete app;
}

void VxHostBrowserApp::InitBrowser()
{
    VTIMELENS_FUNCTION_SCOPE("VxHostBrowserApp::InitBrowser");
    // Runs on the thread that builds the wrapper, which thereby owns the hidden window and has to
    // destroy it as well. Without the engine service no window is made.
    if (GetJSApiCefService())
        TempWindowWin::create();
}

void VxHostBrowserApp::CleanupBrowser()
{
    VxLoggerLite::writeInfo(kTag, L"CleanupBrowser");
}

void VxHostBrowserApp::CreateBrowser(IClientHandler *handler, const JSApiWindowInfo &windowInfo,
                                     const JSApiBrowserSettings &settings, const QString &url,
                                     const QNetworkProxy &proxy, const QString &cachePath,
                                     const QString &cookiePath, const QVector<VxWebViewScheme> &schemes,
                                     const bool &forceCreate, const int32_t &contextId,
                                     const QString &traceId)
{
    // Everything is copied into the parameter, because a posted task may run after the caller's
    // arguments are gone.
    VxBrowserCreateParameter parameter;
    parameter.handler = handler;
    parameter.windowInfo = std::make_shared<JSApiWindowInfo>(windowInfo);
    parameter.settings = settings;
    parameter.url = url;
    parameter.proxy = proxy;
    parameter.cachePath = cachePath;
    parameter.cookiePath = cookiePath;
    parameter.traceId = traceId;
    parameter.schemes = schemes;
    parameter.forceCreate = forceCreate;
    parameter.contextId = contextId;

    VxLoggerLite::writeInfo(kTag, QStringLiteral("CreateBrowser cachePath: %1, cookiepath: %2")
                                      .arg(vlog::text(cachePath), vlog::text(cookiePath))
                                      .toStdWString());

    // A cookie path of its own replaces the cache path: cache "a" with cookies "b" goes on as "b".
    // An empty or equal cookie path changes nothing.
    if (!cookiePath.isEmpty() && cookiePath != cachePath)
        parameter.cachePath = cookiePath;

    IJSApiCefService *service = GetJSApiCefService();
    if (!service) {
        VxLoggerLite::writeError(kTag, L"CreateBrowser without the engine service");
        reportNoBrowser(handler);
        return;
    }
    if (isRetired()) {
        VxLoggerLite::writeWarning(kTag, L"CreateBrowser after clean-up, dropped");
        reportNoBrowser(handler);
        return;
    }
    // Already on the engine thread, the request is carried out before this call returns and needs
    // no task.
    if (service->CurrentlyOn(JSApiCef::TID_UI)) {
        CreateBrowserInProperThread(parameter);
        return;
    }
    vbase::qz_comptr<IJSApiCefTask> task;
    // The TaskReference travels with the task's arguments, so the object outlives the wrapper if
    // the task is still queued when the wrapper goes.
    JSApiCef::createTask(task, &VxHostBrowserApp::runCreateTask, this, parameter, TaskReference(this));
    if (FAILED(service->PostTask(JSApiCef::TID_UI, task))) {
        VxLoggerLite::writeError(kTag, L"CreateBrowser: the engine refused the creation task");
        reportNoBrowser(handler);
    }
}

// Retirement is checked again here, since the Qt thread may call retire() between the posting and
// this run.
void VxHostBrowserApp::runCreateTask(VxBrowserCreateParameter parameter, TaskReference)
{
    // The reference keeps this object valid; after clean-up nothing is made.
    if (isRetired()) {
        VxLoggerLite::writeWarning(kTag, L"CreateBrowserInProperThread after clean-up, dropped");
        reportNoBrowser(parameter.handler.get());
        return;
    }
    CreateBrowserInProperThread(parameter);
}

void VxHostBrowserApp::CreateBrowserInProperThread(const VxBrowserCreateParameter &p)
{
    vxRequireUIThread();
    CreateBrowserInProperThread(p.handler.get(), p.windowInfo, p.settings, p.url, p.proxy, p.cachePath,
                                p.cookiePath, p.schemes, p.forceCreate, p.contextId, p.traceId);
}

// The cookie path is unnamed because CreateBrowser has already merged it into cachePath.
void VxHostBrowserApp::CreateBrowserInProperThread(IClientHandler *handler,
                                                   std::shared_ptr<JSApiWindowInfo> windowInfo,
                                                   const JSApiBrowserSettings &settings, const QString &url,
                                                   const QNetworkProxy &proxy, const QString &cachePath,
                                                   const QString &, const QVector<VxWebViewScheme> &schemes,
                                                   bool forceCreate, int32_t contextId, const QString &traceId)
{
    vxRequireUIThread();

    VxLoggerLite::writeInfo(kTag, QStringLiteral("CreateBrowserInProperThread VxCefHandler: %1, url: %2")
                                      .arg(quintptr(handler))
                                      .arg(vlog::url(url))
                                      .toStdWString());
    if (!handler) {
        VxLoggerLite::writeError(kTag, L"CreateBrowserInProperThread without a client handler");
        return;
    }

    JSApiRequestContextSettings contextSettings;
    contextSettings.cachePath = contextCachePath(cachePath);
    contextSettings.forceCreate = forceCreate ? 1 : 0;

    vbase::qz_comptr<IJSApiCefClient> client;
    // client takes over the reference that QueryInterface adds and gives it back at the end of the
    // scope.
    handler->QueryInterface(vbase::uuidOf<IJSApiCefClient>(), reinterpret_cast<void **>(client.receive()));

    // windowInfo is moved into the call and must not be used after it.
    const HRESULT hr = handler->CreateBrowser(std::move(windowInfo), client.get(), url, settings,
                                              contextSettings, proxy, schemes, contextId, traceId);
    if (FAILED(hr)) {
        // The unsigned cast keeps a failed, negative HRESULT in its usual form: E_FAIL is logged
        // as 0x80004005.
        VxLoggerLite::writeError(kTag, QStringLiteral("CreateBrowserInProperThread: creation failed, 0x%1")
                                           .arg(quint32(hr), 8, 16, QLatin1Char('0'))
                                           .toStdWString());
        reportNoBrowser(handler);
    }
}

QString VxHostBrowserApp::contextCachePath(const QString &cachePath)
{
    // While the global cache is enabled the requested path is ignored and all browsers get the
    // same folder. The setting is asked on each call, the folder is worked out once.
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    if (core && core->IsGlobalCacheEnabled()) {
        // Filled once, on engine thread 0 only.
        static QString globalCache;
        if (globalCache.isEmpty()) {
            // A data folder C:/x and the application name Demo give C:\x\cef\globalcache\Demo.
            // Only the data folder is created here, not the levels below it. The name is read on
            // the first use, so a later change has no effect.
            QString folder = getPluginPath(3, true, QString()) + QStringLiteral("/") + QStringLiteral("cef")
                             + QStringLiteral("/globalcache/");
            if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
                folder += QCoreApplication::applicationName();
            globalCache = QDir::toNativeSeparators(folder);
        }
        return globalCache;
    }
    // An empty but non-null path stays empty.
    if (!cachePath.isNull())
        return QDir::toNativeSeparators(cachePath);
    return QString();
}

void VxHostBrowserApp::AddChromeWidget(HWND window, IClientHandler *handler)
{
    vxRequireUIThread();
    // A window has one handler at a time, so adding it again replaces the earlier one. The entry
    // holds the handler until RemoveChromeWidget is called for the window.
    m_chromeWidgets.remove(window);
    m_chromeWidgets.insert(window, vbase::qz_comptr<IClientHandler>(handler));
}

void VxHostBrowserApp::RemoveChromeWidget(HWND window)
{
    vxRequireUIThread();
    m_chromeWidgets.remove(window);
}

// Returns 0 when the window is listed and 1 when not; on 1 the output is left untouched, so the
// caller must preset it. On 0 the caller owns the reference that detach() hands over and must
// release it. A null output pointer only asks whether the window is known.
int32_t VxHostBrowserApp::FindChromeWidget(HWND window, IClientHandler **handler)
{
    auto it = m_chromeWidgets.constFind(window);
    if (it == m_chromeWidgets.constEnd())
        return 1;
    if (handler) {
        vbase::qz_comptr<IClientHandler> copy = it.value();
        *handler = copy.detach();
    }
    return 0;
}

// Null for a top-level window that has no entry.
HWND VxHostBrowserApp::GetFocusWnd(HWND topLevel) const { return m_focusWindows.value(topLevel, nullptr); }

void VxHostBrowserApp::SetFocusWnd(HWND topLevel, HWND focus) { m_focusWindows.insert(topLevel, focus); }

void VxHostBrowserApp::DropFocusWnd(HWND focus)
{
    // Several top-level windows may name the same focus window, so the loop does not stop at the
    // first match. erase() already returns the next position, hence the separate increment.
    for (auto it = m_focusWindows.begin(); it != m_focusWindows.end();) {
        if (it.value() == focus)
            it = m_focusWindows.erase(it);
        else
            ++it;
    }
}

void VxHostBrowserApp::route(HWND browserWindow, HWND renderWidget, UINT message, WPARAM wParam, LPARAM lParam)
{
    IClientHandler *raw = nullptr;
    if (FindChromeWidget(browserWindow, &raw) != 0 || !raw)
        return;
    vbase::qz_comptr<IClientHandler> handler;
    // attach() takes over the reference from FindChromeWidget without adding another. It keeps the
    // handler alive even if handling the message removes the window from the map.
    handler.attach(raw);
    handler->OnChromeRenderWidgetWinMessage(renderWidget, message, wParam, lParam);
}

// The subclass procedure calls this under the router lock while the router is still installed.
// retire() must take that lock to uninstall it, and the wrapper releases its reference only
// afterwards, so the count cannot have reached zero yet.
void VxHostBrowserApp::addRouteReference() { m_references.fetch_add(1, std::memory_order_relaxed); }

// May delete this object, so the caller must not touch it afterwards.
void VxHostBrowserApp::releaseRouteReference() { release(this); }

// --- wrapper ---------------------------------------------------------------------

VxHostBrowserAppQtWrapper::VxHostBrowserAppQtWrapper(QObject *parent) : QObject(parent)
{
    auto *app = new VxHostBrowserApp;
    g_app.store(app, std::memory_order_release);
    app->InitBrowser();
    // Clean-up starts when the event loop ends, before the application object deletes its
    // children, this wrapper among them.
    connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(onAppAboutToQuit()));
}

VxHostBrowserAppQtWrapper::~VxHostBrowserAppQtWrapper()
{
    // Covers an exit without aboutToQuit. After a normal quit this is the second run, as g_app is
    // still set, so both clean-up calls must tolerate being repeated.
    onAppAboutToQuit();
    // The pointer is withdrawn first, so getHostBrowserApp() returns null from here on. retire()
    // has to come before release(), which may delete the object or leave its last reference to an
    // engine thread.
    if (VxHostBrowserApp *app = g_app.exchange(nullptr, std::memory_order_acq_rel)) {
        app->retire();
        VxHostBrowserApp::release(app);
    }
}

VxHostBrowserApp *VxHostBrowserAppQtWrapper::getHostBrowserApp()
{
    if (!g_created.load(std::memory_order_acquire)) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application) {
            // Without an application object the wrapper would have no owner.
            VxLoggerLite::writeError(kTag, L"getHostBrowserApp without an application object");
            return nullptr;
        }
        g_wrapper = new VxHostBrowserAppQtWrapper(application);
        g_created.store(1, std::memory_order_release);
    }
    // Null once the wrapper has been destroyed, so callers must check the result.
    return g_app.load(std::memory_order_acquire);
}

// Tells whether a wrapper was ever made; it stays true after the wrapper is gone.
bool VxHostBrowserAppQtWrapper::hasInstance() { return g_created.load(std::memory_order_acquire) != 0; }

void VxHostBrowserAppQtWrapper::onAppAboutToQuit()
{
    // The pointer is only read: the object goes on accepting requests until the wrapper's
    // destructor retires it.
    if (VxHostBrowserApp *app = g_app.load(std::memory_order_acquire)) {
        app->CleanupBrowser();
        zaduzid::DestroyLUMJSCore();
    }
}
