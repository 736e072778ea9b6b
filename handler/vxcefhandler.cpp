#include "handler/vxcefhandler.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"

namespace {

// Host feature bits (zaduzid::isSupported) and product switches
// (vrt::vcmc::support) are not reachable from the module yet: every feature
// counts as unsupported, which is the host's answer for an unknown bit.
bool hostSupports(uint32_t /*feature*/) { return false; }
bool productSupports(const char * /*feature*/) { return false; }

// The engine service's lock object guards the media-access bookkeeping.
// Without a service (or before the service's lock is reachable) the lock
// stays null and the bookkeeping runs unlocked on engine thread 0.
vbase::qz_comptr<IJSApiCefLock> createHostLock()
{
    return {};
}

// The signed-in account's server, when the host's domain manager knows it.
QString accountUrl() { return {}; }

} // namespace

VxCefHandler::VxCefHandler()
{
    if (GetJSApiCefService())
        m_hostLock = createHostLock();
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
        vbase::qz_comptr<IJSApiCefCookieManager> manager = parent->cookieManager();
        {
            std::lock_guard<std::mutex> lock(m_browserMutex);
            m_cookieManager = std::move(manager);
        }
        const QSharedPointer<VxQtCefProxy> opener = parent->proxy();
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        m_parentProxy = opener;
    }

    m_originHeader.store(hostSupports(8) && productSupports("AddOriginHeader"),
                         std::memory_order_release);

    m_logTag = QStringLiteral("VxCefHandler %1")
                   .arg(static_cast<qulonglong>(reinterpret_cast<quintptr>(this)))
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
    // The host's web-debug switch (VWebViewDebugFlag) is not reachable yet;
    // debugging counts as off.
    return false;
}

int VxCefHandler::osrFrameRate()
{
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
