// Media access requests: denied, granted whole, or parked under an id until
// the host answers. The parked requests and the id counter live under the
// host lock.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_proxycall.h"
#include "hostapi/jsapicef_service.h"
#include "objectmodel/engine_assert.h"
#include "objectmodel/jsapicef_scopedlock.h"

#include <atomic>

namespace {

// Ids name a parked request to the host; none is given out twice in the
// process, so an answer can never reach a later request.
std::atomic<int> g_nextMediaRequestId{0};

} // namespace

HRESULT VxCefHandler::OnRequestMediaAccessPermission(IJSApiCefBrowser *, IJSApiCefFrame *frame,
                                                     const QString &origin, uint32_t permissions,
                                                     IJSApiCefMediaAccessCallback *callback)
{
    if (!GetJSApiCefService())
        return E_FAIL;
    vxRequireUIThread();
    if (!callback)
        return E_FAIL;
    if (!m_mediaAccessEnabled.load(std::memory_order_acquire)) {
        callback->Continue(0);
        return S_OK;
    }
    if (m_autoMediaAccess.load(std::memory_order_acquire)) {
        callback->Continue(static_cast<int32_t>(permissions));
        return S_OK;
    }

    // The lock stays held while the widget is asked, so an answer cannot
    // overtake the parking.
    JSApiCefScopedLock lock(m_hostLock.get());
    const int requestId = g_nextMediaRequestId.fetch_add(1, std::memory_order_relaxed);
    m_parkedMediaRequests.insert(requestId, vbase::qz_comptr<IJSApiCefMediaAccessCallback>(callback));
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        const bool isMainFrame = frame ? frame->IsMain() : true;
        const qlonglong frameId = frame ? qlonglong(frame->GetIdentifier()) : -1;
        vxcef::queueToProxy(target, vxcef::ProxyNeed::Alive, "OnRequestMediaAccessPermission", m_logTag,
                            Q_ARG(bool, isMainFrame), Q_ARG(qlonglong, frameId), Q_ARG(QString, origin),
                            Q_ARG(uint, uint(permissions)), Q_ARG(int, requestId));
    }
    return S_OK;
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

bool VxCefHandler::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    JSApiCefScopedLock lock(m_hostLock.get());
    const auto it = m_parkedMediaRequests.find(requestId);
    if (it == m_parkedMediaRequests.end())
        return false;
    const vbase::qz_comptr<IJSApiCefMediaAccessCallback> callback = it.value();
    m_parkedMediaRequests.erase(it);
    if (!callback)
        return false;
    callback->Continue(allow ? permissions : 0);
    return true;
}
