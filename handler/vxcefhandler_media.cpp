// Media access requests: denied, granted whole, or parked under an id until
// the host answers. The parked requests and the id counter live under the
// host lock; the engine and the proxy are only called with it released.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_assert.h"
#include "objectmodel/jsapicef_scopedlock.h"
#include "objectmodel/log_redact.h"

namespace {

// Hexadecimal with prefix for the log, so 10 prints as 0xa.
QString bits(uint32_t permissions) { return QStringLiteral("0x%1").arg(permissions, 0, 16); }

} // namespace

// Called just before the engine callback is answered with Continue, so the log shows the mask the
// page asked for beside the mask it gets. Cancelled requests are not logged here;
// cancelParkedMediaRequests writes one line for the whole batch.
void VxCefHandler::logMediaAnswer(const char *how, const QString &origin, uint32_t requested,
                                  uint32_t granted) const
{
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("media access %1 for %2: asked %3, granted %4")
                                          .arg(QLatin1String(how), vlog::url(origin), bits(requested), bits(granted))
                                          .toStdWString());
}

// Decides in a fixed order: media access switched off denies, automatic access grants the full
// mask, and otherwise the request is parked and the web view is asked. Only the two E_FAIL exits
// leave the callback untouched; a parked request returns S_OK with its answer still to come
// through setMediaAccessPermission or cancelParkedMediaRequests.
HRESULT VxCefHandler::OnRequestMediaAccessPermission(IJSApiCefBrowser *, IJSApiCefFrame *frame,
                                                     const QString &origin, uint32_t permissions,
                                                     IJSApiCefMediaAccessCallback *callback)
{
    if (!GetJSApiCefService())
        return E_FAIL;
    vxRequireUIThread();
    if (!callback)
        return E_FAIL;
    // Tested before the automatic grant, so a handler with media access off denies even when
    // m_autoMediaAccess is still set.
    if (!m_mediaAccessEnabled.load(std::memory_order_acquire)) {
        logMediaAnswer("denied", origin, permissions, 0);
        callback->Continue(0);
        return S_OK;
    }
    if (m_autoMediaAccess.load(std::memory_order_acquire)) {
        logMediaAnswer("granted automatically", origin, permissions, permissions);
        callback->Continue(static_cast<int32_t>(permissions));
        return S_OK;
    }

    // A request nobody can see would wait under an id nobody knows.
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        logMediaAnswer("denied, no web view to ask,", origin, permissions, 0);
        callback->Continue(0);
        return S_OK;
    }

    // The frame is asked before the lock: no engine call under it.
    const bool isMainFrame = frame ? frame->IsMain() : true;
    // Without a frame the request is reported as coming from the main frame, with -1 as its frame
    // id.
    const qlonglong frameId = frame ? qlonglong(frame->GetIdentifier()) : -1;

    int requestId = -1;
    {
        JSApiCefScopedLock lock(m_hostLock.get());
        // Counted up under the lock and only for parked requests, so answers given at once use no
        // id.
        requestId = m_mediaRequestCounter++;
        ParkedMediaRequest parked;
        parked.callback = callback;
        parked.requested = permissions;
        parked.origin = origin;
        m_parkedMediaRequests.insert(requestId, parked);
    }
    // Parked before the widget hears the id, so no answer can come first.
    if (!vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnRequestMediaAccessPermission", m_logTag,
                             Q_ARG(bool, isMainFrame), Q_ARG(qlonglong, frameId), Q_ARG(QString, origin),
                             Q_ARG(uint, permissions), Q_ARG(int, requestId))) {
        // take() yields a default entry when the id is already gone, for instance after a cancel
        // in between. The callback is then null and the request is not answered a second time.
        ParkedMediaRequest unseen;
        {
            JSApiCefScopedLock lock(m_hostLock.get());
            unseen = m_parkedMediaRequests.take(requestId);
        }
        if (unseen.callback) {
            logMediaAnswer("denied, the web view could not be asked,", origin, permissions, 0);
            unseen.callback->Continue(0);
        }
    }
    return S_OK;
}

// Affects new requests only: those already parked still wait for their answer, and the automatic
// setting keeps its value for the next time access is enabled.
HRESULT VxCefHandler::enableMediaAccessRequest(bool enabled)
{
    m_mediaAccessEnabled.store(enabled, std::memory_order_release);
    return S_OK;
}

// Passing false still switches media access on; new requests are then parked and put to the web
// view instead of being granted.
HRESULT VxCefHandler::enableAutoMediaAccess(bool grantAll)
{
    m_mediaAccessEnabled.store(true, std::memory_order_release);
    m_autoMediaAccess.store(grantAll, std::memory_order_release);
    return S_OK;
}

// Finds and removes the entry under one lock, so a second answer for the same id returns false and
// never reaches the engine. True means an answer was passed on, a denial included.
bool VxCefHandler::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    ParkedMediaRequest parked;
    bool found = false;
    {
        JSApiCefScopedLock lock(m_hostLock.get());
        const auto it = m_parkedMediaRequests.find(requestId);
        if (it != m_parkedMediaRequests.end()) {
            parked = it.value();
            m_parkedMediaRequests.erase(it);
            found = true;
        }
    }
    if (!found || !parked.callback) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("setMediaAccessPermission: no request %1 waits")
                                                 .arg(requestId)
                                                 .toStdWString());
        return false;
    }
    // Never more than the page asked for.
    const uint32_t granted = allow ? (uint32_t(permissions) & parked.requested) : 0;
    // With 0x3 requested and 0x6 allowed, granted is 0x2; an allow that shares no bit with the
    // request grants 0.
    logMediaAnswer(allow ? "granted" : "denied", parked.origin, parked.requested, granted);
    parked.callback->Continue(static_cast<int32_t>(granted));
    return true;
}

// Takes the whole table in one swap, so a late setMediaAccessPermission finds no entry. The id
// counter is not reset, which keeps old ids from matching newer requests.
void VxCefHandler::cancelParkedMediaRequests(const wchar_t *why)
{
    QHash<int, ParkedMediaRequest> parked;
    {
        JSApiCefScopedLock lock(m_hostLock.get());
        parked.swap(m_parkedMediaRequests);
    }
    if (parked.isEmpty())
        return;
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("%1: %2 media requests cancelled")
                                          .arg(QString::fromWCharArray(why))
                                          .arg(parked.size())
                                          .toStdWString());
    // Released unanswered, the engine's request would stay open: each one
    // is answered once, also at close.
    for (const ParkedMediaRequest &request : qAsConst(parked))
        if (request.callback)
            request.callback->Cancel();
}
