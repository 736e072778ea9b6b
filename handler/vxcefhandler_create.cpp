// Engine-side browser creation and close.
#include "handler/vxcefhandler.h"

#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/jsapiclient.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/creation_mode.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"
#include "objectmodel/vxwebviewtracescope.h"
#include "resources/vcefschemehandlers.h"

#include <QCoreApplication>

namespace {

// Registers the engine-side factory that serves one custom scheme from its
// provider; the context keeps its own reference.
bool registerSchemeHandlerFactory(IJSApiCefRequestContext *context, const VxWebViewScheme &scheme)
{
    // A missing factory and a refused registration both give false; CreateBrowser logs that and
    // goes on with the next scheme.
    const vbase::qz_comptr<IJSApiCefSchemeHandlerFactory> factory = vres::newSchemeHandlerFactory(scheme.handler);
    return factory && context->RegisterSchemeHandlerFactory(scheme.scheme, scheme.domain, factory.get());
}

// The request context of the script core's browser context of that id, or
// null.
vbase::qz_comptr<IJSApiCefRequestContext> sharedRequestContext(int contextId)
{
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    // An id of -1 asks for no shared context, so the script core is not touched.
    if (contextId == -1)
        return context;
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    // A missing core or an unknown id leaves the result null, and CreateBrowser then makes a
    // context of its own.
    IVJSBrowserContext *browserContext = core ? core->GetBrowserContext(contextId) : nullptr;
    if (browserContext)
        browserContext->GetRequestContext(context.receive());
    return context;
}

} // namespace

// Prepares the settings and the request context, then asks the host to create the browser. The
// context has to be complete before that last call, because the browser starts on it with the
// given URL. S_OK means that the host accepted the request; the browser itself arrives later. Each
// failure is written to the log and the trace scope and answered with E_FAIL.
HRESULT VxCefHandler::CreateBrowser(std::shared_ptr<JSApiWindowInfo> windowInfo, IJSApiCefClient *client,
                                    const QString &url, const JSApiBrowserSettings &settingsIn,
                                    const JSApiRequestContextSettings &contextSettings,
                                    const QNetworkProxy &proxy, const QVector<VxWebViewScheme> &schemes,
                                    int contextId, const QString &traceId)
{
    // The scope is opened before the first check so that the early failures can be recorded in it
    // too.
    VxWebviewTraceScope scope(zaduzid::GetWebviewTrace(QString()), traceId, true);

    IJSApiCefService *service = GetJSApiCefService();
    if (!windowInfo || !service) {
        scope.setError(CreateErrorNoWindowInfo, windowInfo ? QStringLiteral("no engine service")
                                                           : QStringLiteral("no window information"));
        VxLoggerLite::writeError(m_logTag, L"CreateBrowser without window information or engine service");
        return E_FAIL;
    }

    const vbase::qz_comptr<IJSApiCefClient> clientRef(client);
    ApiRootInfo rootInfo;

    JSApiBrowserSettings settings = settingsIn;
    // The handler's own drag and drop flag replaces the one the caller passed in.
    settings.dragDropEnabled = m_dragDropEnabled.load(std::memory_order_acquire);
    // One reference is used for both the popup policy and the script-API client, so the two come
    // from the same object even if SetQtCefProxy swaps the proxy during the call. Without a proxy
    // the caller's popup bytes stay as they are.
    const QSharedPointer<VxQtCefProxy> currentProxy = this->proxy();
    if (currentProxy) {
        const VxWebViewPopupPolicy policy = currentProxy->popupPolicy();
        settings.popupPolicyByte0 = policy.allowPopups ? 1 : 0;
        settings.popupPolicyByte1 = policy.openAsClonedWebView ? 1 : 0;
    }

    // A browser context's request context is shared as it is; only without
    // one is a context made from the settings.
    vbase::qz_comptr<IJSApiCefRequestContext> context = sharedRequestContext(contextId);
    if (!context)
        service->CreateRequestContext(contextSettings, nullptr, context.receive());
    if (!context) {
        scope.setError(CreateErrorNoRequestContext, QStringLiteral("no request context"));
        VxLoggerLite::writeError(m_logTag, L"CreateBrowser: no request context");
        return E_FAIL;
    }

    // Outside script-API client mode the host gets a null local handler, no browsers group and a
    // client mode of -1.
    const bool jsApiClientMode = hasModeBit2(getMode());
    IVJSLocalHandler *localHandler = nullptr;
    vbase::qz_comptr<IJSApiBrowsersGroup> browsersGroup;
    int clientMode = -1;
    if (jsApiClientMode) {
        VCoreApplication *app = vcoreApp(QCoreApplication::instance());
        VCoreJsApiClient *component = app ? app->GetComponentJsApiClient(QString()) : nullptr;
        // In this mode the component is required, since the local handler comes from it. No
        // application object and no component end in the same error.
        if (!component) {
            const QString message = QStringLiteral("vcoreApp->GetComponentJsApiClient() return nullptr");
            scope.setError(CreateErrorNoJsApiClient, message);
            VxLoggerLite::writeError(m_logTag, message.toStdWString());
            return E_FAIL;
        }
        localHandler = component->localHandler();
        // Without a script core the root information stays empty.
        if (ILUMJSCore *core = zaduzid::GetLUMJSCore())
            core->GetApiRootInfo(rootInfo, 0);
        // If the proxy does not meet the Alive need, the group stays null and the mode -1, and the
        // authorizer below is registered with an empty group name.
        if (vxcef::proxyMeets(currentProxy, vxcef::ProxyNeed::Alive))
            currentProxy->jsApiClient(&browsersGroup, &clientMode);
        const QString groupName = browsersGroup ? browsersGroup->GetName() : QString();
        // Each creation in this mode replaces the authorizer of the one before.
        m_authorizer = std::make_shared<VBrowserClientJsApiAuthorizer>();
        m_authorizer->registerPluginAuthorizer(groupName);
        registerPluginContextScheme(context.get());
    }

    for (const VxWebViewScheme &scheme : schemes) {
        if (!registerSchemeHandlerFactory(context.get(), scheme))
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("CreateBrowser: scheme %1 not registered")
                                                     .arg(vlog::text(scheme.scheme))
                                                     .toStdWString());
    }

    // At creation only a proxy with a host name is set; the direct and
    // system modes come with a later live change.
    const auto proxyEntries = proxy.hostName().isEmpty() ? std::vector<std::pair<QString, QString>>()
                                                         : proxyPreferenceEntries(proxy);
    if (!proxyEntries.empty()) {
        SetNetworkProxy(proxy);
        vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
        service->CreateDictionaryValue(dictionary.receive());
        vbase::qz_comptr<IJSApiCefValue> value;
        service->CreateValue(value.receive());
        // The entries are gathered in a dictionary, which is wrapped in a value because
        // SetPreference takes one. A refused preference is logged and creation goes on.
        if (dictionary && value) {
            for (const auto &entry : proxyEntries)
                dictionary->SetString(entry.first, entry.second);
            value->SetDictionary(dictionary.get());
            QString error;
            if (!context->SetPreference(QStringLiteral("proxy"), value.get(), error))
                VxLoggerLite::writeWarning(m_logTag, QStringLiteral("CreateBrowser: proxy preference refused: %1")
                                                         .arg(vlog::text(error))
                                                         .toStdWString());
        }
    }

    // Cookies set from here on wait for the new context's cookie manager,
    // which initRequestContext adopts with them.
    vbase::qz_comptr<IJSApiCefCookieManager> previousCookieManager;
    {
        // The old manager belongs to the previous context, and while it is in place SetCookie
        // would send new cookies there. It is moved out under the lock but released after it, as a
        // last release may run engine code.
        std::lock_guard<std::mutex> lock(m_browserMutex);
        previousCookieManager = std::move(m_cookieManager);
    }
    previousCookieManager.clear();
    // This must follow the emptying of m_cookieManager above: the adoption inside ends the waiting
    // by setting the new one.
    initRequestContext(url, proxy, schemes, context.get());
    const vbase::qz_comptr<IJSApiCefRequestContextExt> contextExt(context.get());
    if (contextExt)
        contextExt->SetCefPerfBaseTime(m_perfBaseTime.load(std::memory_order_acquire));

    if (windowInfo->windowless) {
        if (!osrHandler()) {
            // Reported as a failure: no browser will come.
            scope.setError(CreateErrorNoOsrHandler, QStringLiteral("no off-screen handler"));
            VxLoggerLite::writeError(m_logTag, L"CreateBrowser: off-screen browser without an off-screen handler");
            return E_FAIL;
        }
        // A rate of zero or less means that none was chosen: 0 becomes the handler's rate, while
        // 30 stays 30.
        if (settings.windowlessFrameRate <= 0)
            settings.windowlessFrameRate = osrFrameRate();
        settings.osrMark = true;
    }

    // The root information is moved into the call and must not be read afterwards. The cast
    // selects the message router base of this handler.
    const int32_t result = zaduzid::CreateWebBrowserWithJSApi(
        *windowInfo, clientRef.get(), url, settings, std::move(rootInfo), context.get(),
        static_cast<IJSApiCefMessageRouterBrowserSideHandler *>(this), jsApiClientMode, localHandler,
        browsersGroup.get(), clientMode);
    // A refused creation is reported: answered as success, the web view
    // would wait for a browser that never comes.
    if (FAILED(result)) {
        // The cast to unsigned shows the code in its usual form: E_FAIL is negative as an int32_t
        // but prints as 0x80004005. The caller gets plain E_FAIL, so the host's own code is found
        // only in the log and the trace.
        const QString message = QStringLiteral("CreateWebBrowserWithJSApi failed: 0x%1")
                                    .arg(quint32(result), 8, 16, QLatin1Char('0'));
        scope.setError(CreateErrorHostRefused, message);
        VxLoggerLite::writeError(m_logTag, message.toStdWString());
        return E_FAIL;
    }
    return S_OK;
}

void VxCefHandler::registerPluginContextScheme(IJSApiCefRequestContext *context)
{
    // Without a manager instance nothing is registered, and creation goes on.
    if (VxWebPluginReqContextMgr *manager = VxWebPluginReqContextMgr::getInstance())
        manager->RegisterContextScheme(context);
}

// May be called on any thread: away from the UI thread it posts itself there, and S_OK then means
// only that the close was posted. The posted run looks the browser up again, so one released
// meanwhile ends it with S_FALSE.
HRESULT VxCefHandler::CloseBrowser(bool forceClose)
{
    // The closing mark is set before the browser is looked up, so it stands even when there is no
    // browser to close. The posted run sets it again to the same value.
    m_closingState.store(1, std::memory_order_release);
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return S_FALSE;
    if (!JSApiCef::currentlyOn(JSApiCef::TID_UI)) {
        JSApiCef::postToThread(JSApiCef::TID_UI, 0, &IClientHandler::CloseBrowser,
                               static_cast<IClientHandler *>(this), forceClose);
        return S_OK;
    }
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("CloseBrowser force_close: %1")
                                          .arg(forceClose ? 1 : 0)
                                          .toStdWString());
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    // If the browser gives no host, nothing is closed and the answer is still S_OK.
    current->GetHost(host.receive());
    if (host)
        host->CloseBrowser(forceClose);
    return S_OK;
}
