// Certificate errors, reliable protocols and external protocol launches.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"

HRESULT VxCefHandler::OnCertificateError(IJSApiCefBrowser *browser, int32_t certError,
                                         const QString &requestUrl, IJSApiCefSSLInfo *sslInfo,
                                         IJSApiCefRequestCallback *callback, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnCertificateError(browser, certError, requestUrl, sslInfo, callback,
                                                   handled);
}

HRESULT VxCefHandler::SetIgnoreCertificateErrors(bool ignore)
{
    m_ignoreCertificateErrors.store(ignore, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::AddReliableProtocol(const QString &scheme)
{
    {
        std::lock_guard<std::mutex> lock(m_protocolMutex);
        m_reliableProtocols.insert(scheme);
    }
    // The browser learns it too, outside the lock.
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    const vbase::qz_comptr<IJSApiCefBrowserExt> ext(current);
    if (ext)
        ext->AddReliableProtocols(QStringList{scheme});
    return S_OK;
}

HRESULT VxCefHandler::SetSchemeShowCommand(const QString &scheme, int showCommand)
{
    std::lock_guard<std::mutex> lock(m_protocolMutex);
    m_schemeShowCommands.insert(scheme, showCommand);
    return S_OK;
}

bool VxCefHandler::IsReliableProtocol(const QString &scheme)
{
    std::lock_guard<std::mutex> lock(m_protocolMutex);
    return m_reliableProtocols.contains(scheme);
}

bool VxCefHandler::isAllowedExternalProtocol(const QString &) const
{
    return false;
}

bool VxCefHandler::openExternalProtocol(const QString &)
{
    return false;
}

int VxCefHandler::showCommandForUrl(const QString &) const
{
    return 0;
}
