// Media access requests.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnRequestMediaAccessPermission(IJSApiCefBrowser *, IJSApiCefFrame *,
                                                     const QString &, uint32_t,
                                                     IJSApiCefMediaAccessCallback *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::enableMediaAccessRequest(bool enabled)
{
    m_mediaAccessEnabled.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::enableAutoMediaAccess(bool grantAll)
{
    m_mediaAccessEnabled.store(true, std::memory_order_release);
    m_autoMediaAccess.store(grantAll, std::memory_order_release);
    return S_OK;
}

bool VxCefHandler::setMediaAccessPermission(int, bool, int)
{
    return false;
}
