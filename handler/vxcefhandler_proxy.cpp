// Live changes of the network proxy.
#include "handler/vxcefhandler.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"

// Changes the proxy of a running browser and keeps a copy for proxy authentication.
// ApplyNetworkProxy refuses unusable hosts, moves itself to the UI thread, writes the "proxy"
// preference and then posts SetNetworkProxy to the IO thread. SetNetworkProxy stores the proxy
// under m_networkProxyMutex, from where GetAuthCredentials copies it to answer challenges.
HRESULT VxCefHandler::SetNetworkProxy(const QNetworkProxy &proxy)
{
    // Credentials stay out of the log.
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("SetNetworkProxy, type=%1, hostName=%2")
                                          .arg(int(proxy.type()))
                                          .arg(vlog::host(proxy.hostName()))
                                          .toStdWString());
    std::lock_guard<std::mutex> lock(m_networkProxyMutex);
    m_networkProxy = proxy;
    return S_OK;
}

// Every exit returns S_OK, so the result does not tell whether the proxy was applied. A refused
// host or a missing browser leaves both the preference and the stored proxy unchanged.
HRESULT VxCefHandler::ApplyNetworkProxy(const QNetworkProxy &proxy)
{
    if (!isAcceptableProxyHost(proxy.hostName())) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("ApplyNetworkProxy refused host: %1")
                                                 .arg(vlog::host(proxy.hostName()))
                                                 .toStdWString());
        return S_OK;
    }
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return S_OK;
    // The posted call runs this method again from the top, so the host and the browser are checked
    // afresh on the UI thread.
    if (!JSApiCef::currentlyOn(JSApiCef::TID_UI)) {
        if (!JSApiCef::postToThread(JSApiCef::TID_UI, 0, &IClientHandler::ApplyNetworkProxy,
                                    static_cast<IClientHandler *>(this), proxy))
            VxLoggerLite::writeWarning(m_logTag, L"ApplyNetworkProxy: the engine took no task");
        return S_OK;
    }

    IJSApiCefService *service = GetJSApiCefService();
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (FAILED(current->GetHost(host.receive())))
        host.clear();
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    if (host && FAILED(host->GetRequestContext(context.receive())))
        context.clear();
    vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
    if (service)
        service->CreateDictionaryValue(dictionary.receive());

    vbase::qz_comptr<IJSApiCefValue> value;
    const auto entries = proxyPreferenceEntries(proxy);
    if (!entries.empty() && dictionary && service) {
        for (const auto &entry : entries)
            dictionary->SetString(entry.first, entry.second);
        service->CreateValue(value.receive());
        if (value)
            value->SetDictionary(dictionary.get());
    }
    if (!context)
        return S_OK;
    // No value restores the engine's default.
    QString error;
    context->SetPreference(QStringLiteral("proxy"), value.get(), error);
    // Posted after the preference is written; if the task is not taken, GetAuthCredentials goes on
    // using the earlier proxy.
    if (!JSApiCef::postToThread(JSApiCef::TID_IO, 0, &IClientHandler::SetNetworkProxy,
                                static_cast<IClientHandler *>(this), proxy))
        VxLoggerLite::writeWarning(m_logTag, L"ApplyNetworkProxy: the engine took no task");
    return S_OK;
}
