// Cookie commands. Every caller's function runs exactly once, on the
// caller's thread, through the callback objects of vxcefcookiecallbacks.h.
#include "handler/vxcefhandler.h"

#include "handler/cookie_convert.h"
#include "handler/vxcefcookiecallbacks.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QUrl>

namespace {

// Sets, reads, deletes and flushes cookies through the engine's cookie manager, and keeps cookies
// that are set before there is one. SetCookie queues in m_pendingCookies while m_cookieManager is
// null; adoptCookieManager empties that queue and only then publishes the manager. Both work under
// m_browserMutex, which keeps the cookies in the order they were set. The other commands do not
// wait for a manager: without one they end at once and answer the caller's function themselves.
template <class Object>
vbase::qz_comptr<Object> newCallback()
{
    vbase::qz_comptr<Object> callback;
    callback.attach(vbase::VComObject<Object>::CreateInstance());
    return callback;
}

// A URL the engine can hold cookies for.
bool isCookieUrl(const QString &url)
{
    // The widget sets the same cookie URL on every navigation; a parse costs
    // more than the rest of the call.
    thread_local QString lastUrl;
    thread_local bool lastAnswer = false;
    // A null lastUrl means that this thread has no answer stored yet. The cache holds one URL per
    // thread, so it needs no lock.
    if (!lastUrl.isNull() && url == lastUrl)
        return lastAnswer;
    // A valid URL is not enough, it must also name a host: about:blank parses but has none, so it
    // is refused.
    const QUrl parsed(url, QUrl::StrictMode);
    lastAnswer = parsed.isValid() && !parsed.host().isEmpty();
    // A null URL is stored as an empty, non-null string, so it counts as cached. Qt compares null
    // and empty strings as equal, so the next null or empty URL gets the stored false without a
    // parse.
    lastUrl = url.isNull() ? QStringLiteral("") : url;
    return lastAnswer;
}

} // namespace

// S_OK means that the cookie was handed on or queued, not that it was stored; the outcome goes to
// the function. A refused cookie gives S_FALSE and false to the function before this returns.
HRESULT VxCefHandler::SetCookie(const QString &url, const QNetworkCookie &cookie, std::function<void(bool)> done)
{
    vbase::qz_comptr<IJSApiCefSetCookieCallback> callback;
    if (done) {
        auto object = newCallback<VxCefSetCookieCallback>();
        object->setFunction(std::move(done));
        callback = object.get();
    }
    const bool emptyAllowed = m_emptyCookies.load(std::memory_order_acquire);
    // With m_emptyCookies off, an empty value or an empty domain alone is enough to refuse the
    // cookie. With it on, both may be empty, but the URL is still checked.
    const bool invalid = !emptyAllowed && (cookie.value().isEmpty() || cookie.domain().isEmpty());
    if (invalid || !isCookieUrl(url)) {
        // The value is the page's secret and stays out of the log.
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("SetCookie invalid %1, name: %2, domain: %3, secure: %4")
                                                 .arg(invalid ? QStringLiteral("cookie") : QStringLiteral("url"))
                                                 .arg(vlog::text(QString::fromUtf8(cookie.name())))
                                                 .arg(vlog::text(cookie.domain()))
                                                 .arg(cookie.isSecure() ? 1 : 0)
                                                 .toStdWString());
        if (callback)
            callback->OnComplete(false);
        return S_FALSE;
    }

    const JSApiCookie record = vxcef::toEngineCookie(cookie);
    vbase::qz_comptr<IJSApiCefCookieManager> manager;
    {
        // Looking for the manager and queueing must happen under one lock. Otherwise
        // adoptCookieManager could find the queue empty and publish the manager in between, and
        // this cookie would be left in the queue.
        std::lock_guard<std::mutex> lock(m_browserMutex);
        manager = m_cookieManager;
        if (!manager) {
            m_pendingCookies.push_back(PendingCookie{url.toStdU16String(), record, callback});
            return S_OK;
        }
    }
    manager->SetCookie(url, record, callback.get());
    return S_OK;
}

HRESULT VxCefHandler::GetCookie(const QString &url, std::function<void(QList<QNetworkCookie>)> function)
{
    auto visitor = newCallback<VxCefCookieVisitor>();
    visitor->setFunction(std::move(function));
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    if (!manager || !isCookieUrl(url)) {
        if (manager)
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("GetCookie invalid url: %1").arg(vlog::url(url)).toStdWString());
        // No cookie was visited, so the function is answered here with an empty list.
        visitor->finish();
        return S_FALSE;
    }
    // The visitor answers after the last cookie; with none, as the engine
    // lets it go.
    manager->VisitUrlCookies(url, true, visitor.get());
    return S_OK;
}

HRESULT VxCefHandler::DeleteCookies(const QString &url, const QString &cookieName, std::function<void(int)> completion)
{
    vbase::qz_comptr<IJSApiCefDeleteCookiesCallback> callback;
    if (completion) {
        auto object = newCallback<VxCefDeleteCookiesCallback>();
        object->setFunction(std::move(completion));
        callback = object.get();
    }
    // No browser, nothing deleted: the cookie manager outlives the browser
    // and exists before it, but the command is for a live page.
    if (!browser()) {
        if (callback)
            callback->OnComplete(0);
        return S_FALSE;
    }
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    // An empty URL is let through and passed on as it is; only a URL that is given must name a
    // host. Unlike the missing browser above, a bad URL or a missing manager answers S_OK with a
    // count of 0.
    if (!manager || (!url.isEmpty() && !isCookieUrl(url))) {
        if (manager)
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("DeleteCookies invalid url: %1, name: %2")
                                                     .arg(vlog::url(url), vlog::text(cookieName))
                                                     .toStdWString());
        if (callback)
            callback->OnComplete(0);
        return S_OK;
    }
    // When the engine refuses the request, the caller is still answered, with a count of 0.
    if (!manager->DeleteCookies(url, cookieName, callback.get()) && callback)
        callback->OnComplete(0);
    return S_OK;
}

HRESULT VxCefHandler::deleteCookiesNamed(const QString &name)
{
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    // An empty name is refused because clearCookies uses the same visitor without a name to delete
    // all cookies.
    if (!manager || name.isEmpty())
        return S_FALSE;
    auto visitor = newCallback<VxCefCookieVisitor>();
    visitor->setDeleteCookie(true);
    visitor->setDeleteName(name);
    manager->VisitAllCookies(visitor.get());
    return S_OK;
}

HRESULT VxCefHandler::FlushCookieStore(std::function<void()> function)
{
    vbase::qz_comptr<IJSApiCefCompletionCallback> callback;
    if (function) {
        auto object = newCallback<VxCefCompletionCallback>();
        object->setFunction(std::move(function));
        callback = object.get();
    }
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    if (!manager) {
        if (callback)
            callback->OnComplete();
        return S_FALSE;
    }
    // A refused flush still completes.
    if (!manager->FlushStore(callback.get()) && callback)
        callback->OnComplete();
    return S_OK;
}

HRESULT VxCefHandler::SetHttpCookieEnabled(bool enabled)
{
    // The exchange stores the new value and returns the old one, so the manager is called only on
    // a change: true stored and false passed goes on, false passed again stops here. Without a
    // manager the value stays stored.
    if (m_httpCookieEnabled.exchange(enabled, std::memory_order_acq_rel) == enabled)
        return S_OK;
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    if (!manager)
        return S_FALSE;
    manager->SetHttpCookieEnabled(enabled);
    return S_OK;
}

HRESULT VxCefHandler::clearCookies()
{
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = cookieManager();
    if (!manager)
        return S_FALSE;
    auto visitor = newCallback<VxCefCookieVisitor>();
    visitor->setDeleteCookie(true);
    // The result of the call is not looked at, so S_OK says only that the visit was requested.
    manager->VisitAllCookies(visitor.get());
    return S_OK;
}

void VxCefHandler::adoptCookieManager(IJSApiCefCookieManager *manager, IJSApiCefRequestContextExt *extension,
                                      bool keepExisting)
{
    // Without a manager only the extension can take the waiting cookies.
    if (!manager && !extension)
        return;
    const vbase::qz_comptr<IJSApiCefCookieManager> adopted(manager);
    for (;;) {
        std::vector<PendingCookie> pending;
        {
            std::lock_guard<std::mutex> lock(m_browserMutex);
            // With keepExisting a manager already in place is left alone. This is tested in each
            // round, because the lock is released between rounds.
            if (keepExisting && m_cookieManager)
                return;
            if (m_pendingCookies.empty()) {
                // Only now do new cookies go to the manager: nothing set
                // meanwhile is left behind or overtaken.
                if (adopted)
                    m_cookieManager = adopted;
                return;
            }
            // The batch is taken under the lock and delivered without it, since a callback may
            // call SetCookie, which takes the same mutex. If a cookie arrives while three are
            // being delivered, the second round finds one and the third finds none and publishes
            // the manager.
            pending.swap(m_pendingCookies);
        }
        // The extension takes the batch as one list without callbacks, so each waiting caller is
        // told true right after the hand-over. The manager takes the cookies one by one with their
        // callbacks; it cannot be null in that branch, as the check at the top returned when both
        // were missing.
        if (extension) {
            JSApiPendingCookieList entries;
            entries.reserve(pending.size());
            for (const PendingCookie &p : pending)
                entries.emplace_back(p.url, p.cookie);
            extension->SetPendingEntries(entries);
            for (const PendingCookie &p : pending)
                if (p.callback)
                    p.callback->OnComplete(true);
        } else {
            for (const PendingCookie &p : pending)
                adopted->SetCookie(QString::fromStdU16String(p.url), p.cookie, p.callback.get());
        }
    }
}

int VxCefHandler::pendingCookieCount() const
{
    // Cookies that adoptCookieManager has taken out and is still delivering are no longer counted.
    std::lock_guard<std::mutex> lock(m_browserMutex);
    return int(m_pendingCookies.size());
}
