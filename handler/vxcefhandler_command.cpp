// Command bodies that store settings for later callbacks, the named entries
// and the browser reference.
#include "handler/vxcefhandler.h"
#include "hostapi/host_extension.h"
#include "objectmodel/engine_call.h"

HRESULT VxCefHandler::SetQtCefProxy(QSharedPointer<VxQtCefProxy> proxy)
{
    {
        std::lock_guard<std::mutex> lock(m_proxyMutex);
        m_proxy = std::move(proxy);
    }

    // Held work is taken out under the lock and delivered without it.
    QList<PendingDownload> downloads;
    PendingNavigation navigation;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        downloads.swap(m_pendingDownloads);
        if (m_pendingNavigation.pending)
            std::swap(navigation, m_pendingNavigation);
    }
    for (const PendingDownload &download : downloads)
        postBeforeDownload(download);

    if (navigation.pending && navigation.frame) {
        // The whole held request is loaded again, so a held form keeps its
        // method and body; without a request only the URL is known.
        if (navigation.request)
            JSApiCef::callOrPost(0, &IJSApiCefFrame::LoadRequest, navigation.frame,
                                 vbase::qz_comptr<IJSApiCefRequest>(navigation.request));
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

bool VxCefHandler::addNamedEntry(const QString &, const QString &, const QString &, bool,
                                 const QStringList &, const QStringList &)
{
    return false;
}

bool VxCefHandler::removeNamedEntry(const QString &)
{
    return false;
}

HRESULT VxCefHandler::clearNamedEntries()
{
    return E_NOTIMPL;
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
    // The host's answer is not looked at.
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
