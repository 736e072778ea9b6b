// Certificate errors, reliable protocols and external protocol launches.
#include "handler/engine_assert.h"
#include "handler/vxcefhandler.h"

#include <QMutexLocker>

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

HRESULT VxCefHandler::AddReliableProtocol(const QString &)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::SetSchemeShowCommand(const QString &scheme, int showCommand)
{
    QMutexLocker lock(&m_protocolMutex);
    m_schemeShowCommands.insert(scheme, showCommand);
    return S_OK;
}

bool VxCefHandler::IsReliableProtocol(const QString &scheme)
{
    QMutexLocker lock(&m_protocolMutex);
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
