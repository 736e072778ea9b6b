/*
 * Builds and destroys the engine client and hands out its shared state. The constructor asks the
 * engine service and the host for what needs no parent; Init then sets the mode, the links to an
 * opener and the log tag. Init has to finish before other threads see the handler, because some
 * fields it writes are plain members without a lock. Getters of mutex-guarded fields return
 * copies, so callers work on them with no lock held.
 */
#include "handler/vxcefhandler.h"

#include "hostapi/host_app.h"
#include "hostapi/host_extension.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"

namespace {

bool hostSupports(uint64_t feature) { return zaduzid::isSupported(feature); }
bool productSupports(const char *feature) { return vrt::vcmc::support(QString::fromLatin1(feature)); }

// The engine service's lock object guards the media-access bookkeeping; a
// failed CreateLock leaves it null.
vbase::qz_comptr<IJSApiCefLock> createHostLock(IJSApiCefService *service)
{
    vbase::qz_comptr<IJSApiCefLock> lock;
    if (service && FAILED(service->CreateLock(lock.receive())))
        lock.clear();
    return lock;
}

// The account pages' base URL, when the host's domain manager knows it.
QString accountUrl()
{
    VDomainMgr *domains = vcoreDomainMgr();
    return domains ? domains->getAccountUrl() : QString();
}

} // namespace

VxCefHandler::VxCefHandler()
{
    if (IJSApiCefService *service = GetJSApiCefService())
        m_hostLock = createHostLock(service);
    if (hostSupports(8)) {
        const QString url = accountUrl();
        if (!url.isEmpty())
            m_httpCookieEnabled.store(url.startsWith(QLatin1String("http:"), Qt::CaseSensitive),
                                      std::memory_order_release);
    }
}

VxCefHandler::~VxCefHandler()
{
    VxLoggerLite::writeInfo(m_logTag, L"~VxCefHandler");
    cancelParkedMediaRequests(L"~VxCefHandler");
}

void VxCefHandler::Init(int mode, bool clone, VxCefHandler *parent, int disposition)
{
    m_mode.store(mode, std::memory_order_release);
    m_clone = clone;
    m_disposition = disposition;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pendingNavigation.pending = false;
    }

    if (parent) {
        // The parent's getter has released the parent's mutex before this handler's own is taken,
        // so the two never nest and need no lock order.
        vbase::qz_comptr<IJSApiCefCookieManager> manager = parent->cookieManager();
        {
            std::lock_guard<std::mutex> lock(m_browserMutex);
            m_cookieManager = std::move(manager);
        }
        // A snapshot: if the parent's proxy is replaced later, this handler keeps the one seen
        // here.
        const QSharedPointer<VxQtCefProxy> opener = parent->proxy();
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        m_parentProxy = opener;
    }

    m_originHeader.store(hostSupports(8) && productSupports("AddOriginHeader"),
                         std::memory_order_release);

    // The address is written in decimal, so 0x1000 gives "VxCefHandler 4096".
    m_logTag = QStringLiteral("VxCefHandler %1")
                   .arg(reinterpret_cast<quintptr>(this))
                   .toStdWString();
    VxLoggerLite::writeInfo(m_logTag, L"new VxCefHandler");
}

std::wstring VxCefHandler::newWindowName() const
{
    std::lock_guard<std::mutex> lock(m_newWindowNameMutex);
    return m_newWindowName;
}

void VxCefHandler::setNewWindowName(const std::wstring &name)
{
    std::lock_guard<std::mutex> lock(m_newWindowNameMutex);
    m_newWindowName = name;
}

bool VxCefHandler::isWebDebugEnabled() const
{
    return VWebViewDebugFlag::IsEnableWebDebug();
}

int VxCefHandler::osrFrameRate()
{
    // Read once per process, so a changed setting needs a restart. "30" gives 30; a missing entry,
    // "abc" or "0" gives 15.
    static const int rate = [] {
        vrt::VPluginsSettings settings;
        bool ok = false;
        const int value = settings.value(QStringLiteral("vcef/osr_rate")).toInt(&ok);
        return (ok && value >= 1) ? value : 15;
    }();
    return rate;
}

QSharedPointer<VxQtCefProxy> VxCefHandler::proxy() const
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    return m_proxy;
}

QSharedPointer<VxQtCefProxy> VxCefHandler::parentProxy() const
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    return m_parentProxy;
}

// Don't call this or cookieManager() while holding m_browserMutex: both lock it, and it is not
// recursive.
vbase::qz_comptr<IJSApiCefBrowser> VxCefHandler::browser() const
{
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return m_browser;
}

vbase::qz_comptr<IJSApiCefCookieManager> VxCefHandler::cookieManager() const
{
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return m_cookieManager;
}
