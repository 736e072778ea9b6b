// Engine-side browser creation and close.
#include "handler/vxcefhandler.h"

#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/creation_mode.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"
#include "objectmodel/vxwebviewtracescope.h"

namespace {

// Registers the engine-side factory that serves one custom scheme from its
// provider. The scheme handler factories are made by the resource side;
// until it offers them a scheme is left unregistered rather than
// registered without a factory.
bool registerSchemeHandlerFactory(IJSApiCefRequestContext *, const VxWebViewScheme &)
{
    return false;
}

// The host's script-API client component is not offered by this host.
bool hasJsApiClientComponent() { return false; }

} // namespace

HRESULT VxCefHandler::CreateBrowser(std::shared_ptr<JSApiWindowInfo> windowInfo, IJSApiCefClient *client,
                                    const QString &url, const JSApiBrowserSettings &settingsIn,
                                    const JSApiRequestContextSettings &contextSettings,
                                    const QNetworkProxy &proxy, const QVector<VxWebViewScheme> &schemes,
                                    int contextId, const QString &traceId)
{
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
    settings.dragDropEnabled = m_dragDropEnabled.load(std::memory_order_acquire);
    // The pop-up policy bytes are taken from the attached proxy; without one
    // they keep the caller's values.

    // Request context: the one of an existing browser context when the host
    // knows it, else a new one.
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    if (contextId != -1) {
        ILUMJSCore *core = zaduzid::GetLUMJSCore();
        if (core && core->GetBrowserContext(contextId)) {
            // Sharing a browser context's request context needs its table,
            // which this host does not declare; a new context is made.
            VxLoggerLite::writeInfo(m_logTag, QStringLiteral("CreateBrowser: browser context %1 not shared")
                                                  .arg(contextId)
                                                  .toStdWString());
        }
    }
    if (!context)
        service->CreateRequestContext(contextSettings, nullptr, context.receive());
    if (!context) {
        scope.setError(CreateErrorNoRequestContext, QStringLiteral("no request context"));
        VxLoggerLite::writeError(m_logTag, L"CreateBrowser: no request context");
        return E_FAIL;
    }

    const bool jsApiClientMode = hasModeBit2(getMode());
    IVJSLocalHandler *localHandler = nullptr;
    IJSApiBrowsersGroup *browsersGroup = nullptr;
    int clientMode = -1;
    if (jsApiClientMode && !hasJsApiClientComponent()) {
        scope.setError(CreateErrorNoJsApiClient, QStringLiteral("vcoreApp->GetComponentJsApiClient() return nullptr"));
        VxLoggerLite::writeError(m_logTag, L"CreateBrowser: no script-API client component");
        return E_FAIL;
    }

    for (const VxWebViewScheme &scheme : schemes) {
        if (!registerSchemeHandlerFactory(context.get(), scheme))
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("CreateBrowser: no handler factory for scheme %1")
                                                     .arg(vlog::text(scheme.scheme))
                                                     .toStdWString());
    }

    const auto proxyEntries = proxyPreferenceEntries(proxy);
    if (!proxyEntries.empty()) {
        SetNetworkProxy(proxy);
        vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
        service->CreateDictionaryValue(dictionary.receive());
        vbase::qz_comptr<IJSApiCefValue> value;
        service->CreateValue(value.receive());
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

    initRequestContext(url, proxy, schemes, context.get());

    vbase::qz_comptr<IJSApiCefCookieManager> cookieManager;
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        cookieManager = std::move(m_cookieManager);
    }
    cookieManager.clear();
    context->GetCookieManager(nullptr, cookieManager.receive());
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        m_cookieManager = cookieManager;
    }

    if (windowInfo->windowless) {
        if (!osrHandler()) {
            // Reported as a failure: no browser will come.
            scope.setError(CreateErrorNoOsrHandler, QStringLiteral("no off-screen handler"));
            VxLoggerLite::writeError(m_logTag, L"CreateBrowser: off-screen browser without an off-screen handler");
            return E_FAIL;
        }
        if (settings.windowlessFrameRate <= 0)
            settings.windowlessFrameRate = osrFrameRate();
        settings.osrMark = true;
    }

    const int32_t result = zaduzid::CreateWebBrowserWithJSApi(
        *windowInfo, clientRef.get(), url, settings, std::move(rootInfo), context.get(),
        static_cast<IJSApiCefMessageRouterBrowserSideHandler *>(this), jsApiClientMode, localHandler,
        browsersGroup, clientMode);
    if (FAILED(result)) {
        const QString message = QStringLiteral("CreateWebBrowserWithJSApi failed: 0x%1")
                                    .arg(quint32(result), 8, 16, QLatin1Char('0'));
        scope.setError(CreateErrorHostRefused, message);
        VxLoggerLite::writeError(m_logTag, message.toStdWString());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT VxCefHandler::CloseBrowser(bool forceClose)
{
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
    current->GetHost(host.receive());
    if (host)
        host->CloseBrowser(forceClose);
    return S_OK;
}
