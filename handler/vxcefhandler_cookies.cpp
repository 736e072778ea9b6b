// Cookie commands.
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::SetCookie(const QString &, const QNetworkCookie &, std::function<void(bool)>)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::GetCookie(const QString &, std::function<void(QList<QNetworkCookie>)>)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::DeleteCookies(const QString &, const QString &, std::function<void()>)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::FlushCookieStore(std::function<void()>)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::SetHttpCookieEnabled(bool)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::clearCookies()
{
    return E_NOTIMPL;
}
