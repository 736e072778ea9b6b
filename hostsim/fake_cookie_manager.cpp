// The engine's fake cookie manager.

#include "hostsim/fake_cookie_manager.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "platform/bounded_records.h"

#include <algorithm>

namespace hostsim {
namespace engine {

void FakeCookieManager::SetSupportedSchemes(const QStringList &schemes, bool, IJSApiCefCompletionCallback *callback)
{
    record("SetSupportedSchemes", schemes.join(QLatin1Char(',')));
    completeOnIo(callback);
}

bool FakeCookieManager::VisitAllCookies(IJSApiCefCookieVisitor *visitor)
{
    record("VisitAllCookies");
    return visit(visitor, [](const JSApiCookie &) { return true; });
}

bool FakeCookieManager::VisitUrlCookies(const QString &url, bool includeHttpOnly, IJSApiCefCookieVisitor *visitor)
{
    record("VisitUrlCookies", urlForRecord(url));
    const QUrl u(url);
    return visit(visitor, [u, includeHttpOnly](const JSApiCookie &c) {
        return matches(c, u) && (includeHttpOnly || !c.httponly);
    });
}

bool FakeCookieManager::SetCookie(const QString &url, const JSApiCookie &cookie, IJSApiCefSetCookieCallback *callback)
{
    // The value is a secret of the page: names only.
    record("SetCookie", urlForRecord(url) + QLatin1Char(' ') + cookie.name);
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty()) {
        answerSet(callback, false);
        return false;
    }
    store(u, cookie);
    answerSet(callback, true);
    return true;
}

bool FakeCookieManager::DeleteCookies(const QString &url, const QString &name, IJSApiCefDeleteCookiesCallback *)
{
    // The delete callback's interface is not declared: it is never called.
    record("DeleteCookies", urlForRecord(url) + QLatin1Char(' ') + name);
    const QUrl u(url);
    std::lock_guard<std::mutex> l(m);
    cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                 [&](const JSApiCookie &c) {
                                     return (url.isEmpty() || matches(c, u)) && (name.isEmpty() || c.name == name);
                                 }),
                  cookies.end());
    return true;
}

bool FakeCookieManager::FlushStore(IJSApiCefCompletionCallback *callback)
{
    record("FlushStore");
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.flushRefused)
            return false;
    }
    completeOnIo(callback);
    return true;
}

void FakeCookieManager::SetHttpCookieEnabled(bool enabled)
{
    record("SetHttpCookieEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
    std::lock_guard<std::mutex> l(m);
    httpCookieEnabled = enabled;
}

void FakeCookieManager::store(const QUrl &u, JSApiCookie cookie)
{
    if (cookie.domain.isEmpty())
        cookie.domain = u.host();
    if (cookie.path.isEmpty())
        cookie.path = QStringLiteral("/");
    std::lock_guard<std::mutex> l(m);
    for (auto &c : cookies) {
        if (c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path) {
            c = cookie;
            return;
        }
    }
    cookies.push_back(cookie);
}

QVector<JSApiCookie> FakeCookieManager::snapshot()
{
    std::lock_guard<std::mutex> l(m);
    return records::ownCopy(cookies);
}

QString FakeCookieManager::urlForRecord(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

bool FakeCookieManager::matches(const JSApiCookie &c, const QUrl &u)
{
    QString domain = c.domain;
    if (domain.startsWith(QLatin1Char('.')))
        domain = domain.mid(1);
    const QString host = u.host();
    const bool hostOk = host.compare(domain, Qt::CaseInsensitive) == 0
                        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
    const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
    const bool secureOk = !c.secure || u.scheme() == QLatin1String("https");
    return hostOk && path.startsWith(c.path) && secureOk;
}

void FakeCookieManager::completeOnIo(IJSApiCefCompletionCallback *callback)
{
    if (!callback)
        return;
    qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
    postToEngine(JSApiCef::TID_IO, [keep] { keep->OnComplete(); });
}

void FakeCookieManager::answerSet(IJSApiCefSetCookieCallback *callback, bool ok)
{
    if (!callback)
        return;
    qz_stdptr<IJSApiCefSetCookieCallback> keep(callback);
    postToEngine(JSApiCef::TID_IO, [keep, ok] { keep->OnComplete(ok); });
}

bool FakeCookieManager::visit(IJSApiCefCookieVisitor *visitor, std::function<bool(const JSApiCookie &)> filter)
{
    if (!visitor)
        return false;
    qz_stdptr<IJSApiCefCookieVisitor> keep(visitor);
    qz_stdptr<FakeCookieManager> self(this);
    return postToEngine(JSApiCef::TID_IO, [keep, self, filter] {
        QVector<JSApiCookie> chosen;
        for (const auto &c : self->snapshot())
            if (filter(c))
                chosen.push_back(c);
        for (int i = 0; i < chosen.size(); ++i) {
            bool remove = false;
            const HRESULT go = keep->Visit(chosen[i], i, chosen.size(), &remove);
            if (remove) {
                std::lock_guard<std::mutex> l(self->m);
                auto &all = self->cookies;
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [&](const JSApiCookie &c) {
                                             return c.name == chosen[i].name && c.domain == chosen[i].domain
                                                    && c.path == chosen[i].path;
                                         }),
                          all.end());
            }
            if (go != 1)
                break;
        }
    });
}

} // namespace engine
} // namespace hostsim
