// Network proxy and request-context parameters.
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::SetNetworkProxy(const QNetworkProxy &)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::ApplyNetworkProxy(const QNetworkProxy &)
{
    return E_NOTIMPL;
}

VxCefHandler::ProxyConfig VxCefHandler::toProxyConfig(const QNetworkProxy &)
{
    return {};
}
