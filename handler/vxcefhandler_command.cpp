// Command bodies that store settings for later callbacks, the named entries
// and the browser reference.
#include "handler/vxcefhandler.h"
#include "hostapi/orv_extension.h"
#include "objectmodel/engine_call.h"

#include <algorithm>

HRESULT VxCefHandler::SetQtCefProxy(QSharedPointer<VxQtCefProxy> proxy)
{
    // Held work is taken out under the lock and delivered without it.
    // Downloads: the proxy is set and the held notices are queued under the
    // pending lock, which OnBeforeDownload holds while it decides to hold or
    // send, so none is lost or sent twice and they keep their order; the
    // references of dropped ones go after the lock.
    QList<PendingDownload> downloads;
    PendingNavigation navigation;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        {
            std::lock_guard<std::mutex> proxyLock(m_proxyMutex);
            m_proxy = std::move(proxy);
        }
        downloads.swap(m_pendingDownloads);
        if (m_pendingNavigation.pending)
            std::swap(navigation, m_pendingNavigation);
        for (const PendingDownload &download : downloads)
            postBeforeDownload(download);
    }

    if (navigation.pending && navigation.frame) {
        // The whole held request is loaded again, so a held form keeps its
        // method and body; without a request only the URL is known.
        if (navigation.request)
            JSApiCef::callOrPost(0, &IJSApiCefFrame::LoadRequest, navigation.frame,
                                 navigation.request);
    }
    // The off-screen handler takes the new proxy as its target.
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->setTarget(this->proxy());
    return S_OK;
}

HRESULT VxCefHandler::GetBrowser(IJSApiCefBrowser **out)
{
    if (!out)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_browserMutex);
    if (m_browser) {
        *out = m_browser.get();
        (*out)->AddRef();
    }
    return S_OK;
}

HRESULT VxCefHandler::ReleaseBrowser()
{
    vbase::qz_comptr<IJSApiCefBrowser> browser;
    vbase::qz_comptr<IUnknown> holder;
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        browser = std::move(m_browser);
    }
    {
        std::lock_guard<std::mutex> lock(m_resourceMutex);
        holder = std::move(m_localResourceManagerHolder);
    }
    // The references go after the locks: a last release may run engine code.
    return S_OK;
}

bool VxCefHandler::addNamedEntry(const QString &name, const QString &first, const QString &second, bool flag,
                                 const QStringList &firstList, const QStringList &secondList)
{
    {
        std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
        for (const NamedEntry &entry : m_namedEntries)
            if (entry.name == name)
                return false;
        m_namedEntries.emplace_back(name, first, second, flag, firstList, secondList);
        ++m_namedEntriesVersion;
    }
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    return current ? current->AddNamedEntry(name, first, second, flag, firstList, secondList) : true;
}

bool VxCefHandler::removeNamedEntry(const QString &name)
{
    {
        std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
        m_namedEntries.erase(std::remove_if(m_namedEntries.begin(), m_namedEntries.end(),
                                            [&name](const NamedEntry &entry) { return entry.name == name; }),
                             m_namedEntries.end());
        ++m_namedEntriesVersion;
    }
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    return current ? current->RemoveNamedEntry(name) : true;
}

HRESULT VxCefHandler::clearNamedEntries()
{
    {
        std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
        m_namedEntries.clear();
        ++m_namedEntriesVersion;
    }
    // The engine is called without the lock; a replay racing this sees the
    // new version and mirrors the list again.
    if (const vbase::qz_comptr<IJSApiCefBrowser> current = browser())
        current->ClearNamedEntries();
    return S_OK;
}

std::vector<VxCefHandler::NamedEntry> VxCefHandler::namedEntries() const
{
    std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
    return m_namedEntries;
}

void VxCefHandler::replayNamedEntries(IJSApiCefBrowser *target)
{
    if (!target)
        return;
    for (bool again = false;; again = true) {
        std::vector<NamedEntry> entries;
        uint64_t version = 0;
        {
            std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
            entries = m_namedEntries;
            version = m_namedEntriesVersion;
        }
        // A second round starts from an empty browser, so what a racing
        // command told it does not add up with the replay.
        if (again)
            target->ClearNamedEntries();
        for (const NamedEntry &entry : entries)
            target->AddNamedEntry(entry.name, entry.first, entry.second, entry.flag, entry.firstList,
                                  entry.secondList);
        std::lock_guard<std::mutex> lock(m_namedEntriesMutex);
        if (version == m_namedEntriesVersion)
            return;
    }
}

HRESULT VxCefHandler::enableReservedFlagA(bool enabled)
{
    m_reservedFlagA.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::enableReservedFlagB(bool enabled)
{
    m_reservedFlagB.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::SetExtraString(const QString &extra)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_extraString = extra;
    return S_OK;
}

HRESULT VxCefHandler::SetCustomHeaders(const QVariantMap &headers)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_customHeaders = headers;
    return S_OK;
}

HRESULT VxCefHandler::setAuthInfo(const QString &first, const QString &second)
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_authInfoFirst = first;
    m_authInfoSecond = second;
    return S_OK;
}

HRESULT VxCefHandler::registerAuthInfo()
{
    QString first;
    QString second;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        first = m_authInfoFirst;
        second = m_authInfoSecond;
    }
    // The host's answer is not used.
    if (!first.isEmpty())
        VOrvExtension::registerAuthInfo(first, second, nullptr);
    return S_OK;
}

HRESULT VxCefHandler::setAllowClose(bool allow)
{
    m_allowClose.store(allow, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::enableEmptyCookies(bool enabled)
{
    m_emptyCookies.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::enableIgnoreRedirects(bool enabled)
{
    m_ignoreRedirects.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::enableUrlAuthorizer(bool enabled)
{
    m_urlAuthorizer.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::SetCefPerfBaseTime(qint64 milliseconds)
{
    m_perfBaseTime.store(milliseconds, std::memory_order_release);
    return S_OK;
}
