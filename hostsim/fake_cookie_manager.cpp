// The engine's fake cookie manager.

#include "hostsim/fake_cookie_manager.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostapi/vxloggerlite.h"
#include "hostsim/locked.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <libpsl.h>

namespace hostsim {
namespace engine {

namespace {

// Name and value together, in UTF-8 bytes and not characters: a name of 96 bytes leaves 4000 for
// the value.
constexpr int kMaxNameAndValue = 4096;

// A semicolon would end the cookie early in a header, and a line break would end the header. Tab
// is below 0x20, so it is refused as well.
bool hasBadCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(';') || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

// False when there is no service or it cannot convert the time; seconds is then not to be used.
// store falls back to a session cookie, load drops the entry.
bool secondsOf(const JSApiTime &time, int64_t *seconds)
{
    IJSApiCefService *service = GetJSApiCefService();
    return service && SUCCEEDED(service->TimeToTimeT(time, seconds));
}

// Identity is name, domain and path; value and flags do not count. A host cookie for a.example and
// a domain cookie for .a.example are two cookies, as the dot is part of the domain.
bool sameCookie(const JSApiCookie &a, const JSApiCookie &b)
{
    return a.name == b.name && a.domain.compare(b.domain, Qt::CaseInsensitive) == 0 && a.path == b.path;
}

// A cookie is gone in the very second it expires. One without an expiry never counts as expired.
bool expired(const FakeCookieManager::Stored &s, int64_t now) { return s.persistent && s.expiry <= now; }

// The keys are the store's file format and must match those in timeFromJson.
QJsonObject timeToJson(const JSApiTime &t)
{
    return QJsonObject{{QStringLiteral("y"), t.year},      {QStringLiteral("mo"), t.month},
                       {QStringLiteral("dw"), t.dayOfWeek}, {QStringLiteral("d"), t.dayOfMonth},
                       {QStringLiteral("h"), t.hour},       {QStringLiteral("mi"), t.minute},
                       {QStringLiteral("s"), t.second}};
}

// A missing or non-numeric key reads as 0; whether the result is a usable time is left to
// secondsOf.
JSApiTime timeFromJson(const QJsonObject &o)
{
    JSApiTime t;
    t.year = o.value(QStringLiteral("y")).toInt();
    t.month = o.value(QStringLiteral("mo")).toInt();
    t.dayOfWeek = o.value(QStringLiteral("dw")).toInt();
    t.dayOfMonth = o.value(QStringLiteral("d")).toInt();
    t.hour = o.value(QStringLiteral("h")).toInt();
    t.minute = o.value(QStringLiteral("mi")).toInt();
    t.second = o.value(QStringLiteral("s")).toInt();
    return t;
}

} // namespace

namespace cookierules {

bool isPublicSuffix(const QString &domain)
{
    // The public suffix list as the engine reads it: private suffixes count,
    // and an unlisted top-level name is a suffix too.
    static const psl_ctx_t *const list = [] {
        // The system's newest list is preferred, then the one built into libpsl. Loaded once, on
        // first use, and kept for the life of the process.
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    // A name without a dot, such as localhost, counts as a suffix. So does everything when no list
    // is available, which refuses domain cookies rather than letting one cover a whole top-level
    // name.
    if (!domain.contains(QLatin1Char('.')) || !list)
        return true;
    return psl_is_public_suffix2(list, domain.toLower().toUtf8().constData(), PSL_TYPE_ANY) != 0;
}

// The leading dot makes the difference. .example.com matches example.com and a.example.com, but
// not badexample.com, because the dot is put back before the ending is compared. Without it only
// the exact host matches.
bool domainMatches(const QString &cookieDomain, const QString &host)
{
    if (!cookieDomain.startsWith(QLatin1Char('.')))
        return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
    const QString domain = cookieDomain.mid(1);
    return host.compare(domain, Qt::CaseInsensitive) == 0
           || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

bool pathMatches(const QString &cookiePath, const QString &requestPath)
{
    if (cookiePath == requestPath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // The match must end at a segment: /a covers /a/b but not /ab. Reading that character is in
    // range, because the request path starts with the cookie path and is not equal to it, so it is
    // longer.
    return cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

// The directory of the request: /a/b gives /a and /a/b/ gives /a/b, while /a, an empty path or a
// relative one gives the root.
QString defaultPath(const QUrl &url)
{
    const QString path = url.path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return (!path.startsWith(QLatin1Char('/')) || slash <= 0) ? QStringLiteral("/") : path.left(slash);
}

} // namespace cookierules

// Loading happens before another thread can know the object, which is why load touches the state
// without its lock.
FakeCookieManager::FakeCookieManager(const QString &cachePath) : m_cachePath(cachePath) { load(); }

// The schemes are recorded and have no effect on which cookies are stored or visited; the callback
// still completes.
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
    const QString host = u.host();
    // A URL with a bare host has an empty path, which would not match a cookie set for the root.
    const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
    const bool https = u.scheme() == QLatin1String("https");
    // Captures by value: the filter runs later on the IO thread, when these locals are gone. A URL
    // without a host matches no cookie, yet the call still succeeds if the visit was queued.
    return visit(visitor, [=](const JSApiCookie &c) {
        return !host.isEmpty() && cookierules::domainMatches(c.domain, host) && cookierules::pathMatches(c.path, path)
               && (https || !c.secure) && (includeHttpOnly || !c.httponly);
    });
}

bool FakeCookieManager::SetCookie(const QString &url, const JSApiCookie &cookie, IJSApiCefSetCookieCallback *callback)
{
    // The value is a secret of the page: names only.
    record("SetCookie", urlForRecord(url) + QLatin1Char(' ') + cookie.name);
    // Stored at once on the caller's thread, so the cookie can be seen before the callback
    // arrives. A refusal is reported both ways, by the result and by the callback.
    const bool ok = store(QUrl(url), cookie);
    if (callback) {
        qz_stdptr<IJSApiCefSetCookieCallback> keep(callback);
        postToEngine(JSApiCef::TID_IO, [keep, ok] { keep->OnComplete(ok); });
    }
    return ok;
}

bool FakeCookieManager::DeleteCookies(const QString &url, const QString &name, IJSApiCefDeleteCookiesCallback *callback)
{
    record("DeleteCookies", urlForRecord(url) + QLatin1Char(' ') + name);
    const QString host = QUrl(url).host();
    const int removed = withLock(m_state, [&](State &s) {
        const int before = s.cookies.size();
        // An empty URL clears everything, even when a name is given, and a URL without a host
        // removes nothing. With a name, domain cookies that cover the host go too: deleting "a"
        // for w.example.com also removes "a" of .example.com. Paths are not compared.
        s.cookies.erase(std::remove_if(s.cookies.begin(), s.cookies.end(),
                                       [&](const Stored &st) {
                                           const JSApiCookie &c = st.cookie;
                                           if (url.isEmpty())
                                               return true;
                                           if (host.isEmpty())
                                               return false;
                                           if (!name.isEmpty())
                                               return c.name == name && cookierules::domainMatches(c.domain, host);
                                           // A URL alone: its host cookies, any path.
                                           return !c.domain.startsWith(QLatin1Char('.'))
                                                  && c.domain.compare(host, Qt::CaseInsensitive) == 0;
                                       }),
                        s.cookies.end());
        // Counted under the same lock as the removal, so cookies set meanwhile cannot distort the
        // number.
        return before - s.cookies.size();
    });
    if (callback) {
        qz_stdptr<IJSApiCefDeleteCookiesCallback> keep(callback);
        postToEngine(JSApiCef::TID_IO, [keep, removed] { keep->OnComplete(removed); });
    }
    // True even when nothing matched; only the callback tells how many went.
    return true;
}

bool FakeCookieManager::FlushStore(IJSApiCefCompletionCallback *callback)
{
    record("FlushStore");
    {
        // The lock has its own scope so that it is free before the task is posted. A refused flush
        // does not call the callback.
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.flushRefused)
            return false;
    }
    // A counted reference to the manager, since the task may run after the caller has dropped its
    // own.
    qz_stdptr<FakeCookieManager> self(this);
    qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
    return postToEngine(JSApiCef::TID_IO, [self, keep] {
        const QString file = self->storeFile();
        if (!file.isEmpty()) {
            const int64_t now = QDateTime::currentSecsSinceEpoch();
            QJsonArray list;
            // Only the list is built under the lock; the disk is touched after it, so a slow write
            // does not hold up other callers.
            withLock(self->m_state, [&](State &s) {
                for (const Stored &st : s.cookies) {
                    // Session cookies are left out, which is what makes them end with the process.
                    if (!st.persistent || expired(st, now))
                        continue;
                    const JSApiCookie &c = st.cookie;
                    list.append(QJsonObject{{QStringLiteral("name"), c.name},
                                            {QStringLiteral("value"), c.value},
                                            {QStringLiteral("domain"), c.domain},
                                            {QStringLiteral("path"), c.path},
                                            {QStringLiteral("secure"), c.secure},
                                            {QStringLiteral("httponly"), c.httponly},
                                            {QStringLiteral("same_site"), c.same_site},
                                            {QStringLiteral("expires"), timeToJson(c.expires)}});
                }
            });
            QDir().mkpath(self->m_cachePath);
            // Writes to a temporary file and replaces the old store only on commit, so a failed
            // write leaves the previous cookies intact.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(list).toJson()) < 0 || !out.commit())
                VxLoggerLite::writeError(L"FakeCookieManager", L"FlushStore: the cookie store was not written");
        }
        // Called after a failed write as well, and when there is no cache path: it says that the
        // flush is over, not that a file exists.
        if (keep)
            keep->OnComplete();
    });
}

void FakeCookieManager::SetHttpCookieEnabled(bool enabled)
{
    record("SetHttpCookieEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
    storeLocked(m_state, &State::httpCookieEnabled, enabled);
}

// The cookie comes by value because its domain and path are rewritten into the form that matching
// expects. False means refused with the store unchanged.
bool FakeCookieManager::store(const QUrl &u, JSApiCookie cookie)
{
    const QString host = u.host().toLower();
    const bool https = u.scheme() == QLatin1String("https");
    // A secure cookie is accepted only from https, the same condition that VisitUrlCookies applies
    // when handing it out.
    if (!u.isValid() || host.isEmpty() || hasBadCharacter(cookie.name) || hasBadCharacter(cookie.value)
        || cookie.name.toUtf8().size() + cookie.value.toUtf8().size() > kMaxNameAndValue
        || (cookie.secure && !https))
        return false;
    if (cookie.domain.isEmpty()) {
        // No domain given: a host cookie, stored without a dot and so matched by this host alone.
        cookie.domain = host;
    } else {
        QString domain = cookie.domain.toLower();
        // A leading dot in the input carries no meaning: Example.com and .example.com both end up
        // as .example.com.
        if (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        const bool address = !QHostAddress(host).isNull();
        // From w.example.com the domain example.com is accepted, com is refused as a public suffix
        // and other.com as foreign. An IP address has no parent domains, so it may only name
        // itself, and it stays a host cookie.
        if (domain.isEmpty() || (address && domain != host) || (!address && cookierules::isPublicSuffix(domain))
            || !(host == domain || host.endsWith(QLatin1Char('.') + domain)))
            return false;
        cookie.domain = address ? host : QLatin1Char('.') + domain;
    }
    // An empty or relative path is replaced and not refused.
    if (!cookie.path.startsWith(QLatin1Char('/')))
        cookie.path = cookierules::defaultPath(u);

    Stored stored;
    stored.cookie = cookie;
    if (cookie.has_expires) {
        int64_t seconds = 0;
        // An expiry that cannot be converted turns the cookie into a session cookie. The flag is
        // cleared on the stored copy, so visitors do not see an expiry that is not applied.
        if (secondsOf(cookie.expires, &seconds)) {
            stored.persistent = true;
            stored.expiry = seconds;
        } else {
            stored.cookie.has_expires = 0;
        }
    }
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    withLock(m_state, [&](State &s) {
        // Search and change share one lock, so two threads setting the same cookie cannot add it
        // twice. Replacing in place keeps its position, which is the order snapshot falls back on.
        auto same = std::find_if(s.cookies.begin(), s.cookies.end(),
                                 [&](const Stored &st) { return sameCookie(st.cookie, cookie); });
        // Setting a cookie with a past expiry is how a page deletes it. It counts as success even
        // if there was nothing to delete.
        if (expired(stored, now)) {
            if (same != s.cookies.end())
                s.cookies.erase(same);
        } else if (same != s.cookies.end()) {
            *same = stored;
        } else {
            s.cookies.push_back(stored);
        }
    });
    return true;
}

QVector<JSApiCookie> FakeCookieManager::snapshot()
{
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    QVector<Stored> all = withLock(m_state, [](State &s) { return s.cookies; });
    // Works on the copy: expired cookies are hidden from the result but stay in the store. The
    // lock is held only for the copying, not for the sort.
    all.erase(std::remove_if(all.begin(), all.end(), [now](const Stored &s) { return expired(s, now); }), all.end());
    // Longest path first; otherwise in the order set.
    std::stable_sort(all.begin(), all.end(),
                     [](const Stored &a, const Stored &b) { return a.cookie.path.size() > b.cookie.path.size(); });
    QVector<JSApiCookie> out;
    for (const Stored &s : all)
        out.push_back(s.cookie);
    return out;
}

// Empty without a cache path, which load and FlushStore take to mean that cookies live in memory
// only.
QString FakeCookieManager::storeFile() const
{
    return m_cachePath.isEmpty() ? QString() : QDir(m_cachePath).filePath(QStringLiteral("Cookies"));
}

void FakeCookieManager::load()
{
    const QString file = storeFile();
    if (file.isEmpty())
        return;
    QFile in(file);
    // No file is the normal state of a new cache, so it is not reported. Broken JSON gives an
    // empty list and likewise leaves the store empty.
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QJsonArray list = QJsonDocument::fromJson(in.readAll()).array();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        Stored st;
        st.cookie.name = o.value(QStringLiteral("name")).toString();
        st.cookie.value = o.value(QStringLiteral("value")).toString();
        st.cookie.domain = o.value(QStringLiteral("domain")).toString();
        st.cookie.path = o.value(QStringLiteral("path")).toString();
        st.cookie.secure = o.value(QStringLiteral("secure")).toInt();
        st.cookie.httponly = o.value(QStringLiteral("httponly")).toInt();
        st.cookie.same_site = o.value(QStringLiteral("same_site")).toInt();
        // Set without being read, because only cookies with an expiry are written.
        st.cookie.has_expires = 1;
        st.cookie.expires = timeFromJson(o.value(QStringLiteral("expires")).toObject());
        // An entry whose time cannot be converted is not persistent and is skipped below, not
        // loaded as a session cookie.
        st.persistent = secondsOf(st.cookie.expires, &st.expiry);
        if (st.persistent && !expired(st, now) && !st.cookie.name.isEmpty())
            m_state.cookies.push_back(st);
    }
}

// Queries and fragments can carry private data, so /p?q=1#x is recorded as /p.
QString FakeCookieManager::urlForRecord(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

void FakeCookieManager::completeOnIo(IJSApiCefCompletionCallback *callback)
{
    if (!callback)
        return;
    // The counted copy keeps the callback alive until the IO thread has run it.
    qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
    postToEngine(JSApiCef::TID_IO, [keep] { keep->OnComplete(); });
}

// True means the visit was queued, not that there were cookies. When none match, Visit is not
// called at all, so an empty result gives the visitor no signal.
bool FakeCookieManager::visit(IJSApiCefCookieVisitor *visitor, std::function<bool(const JSApiCookie &)> filter)
{
    if (!visitor)
        return false;
    qz_stdptr<IJSApiCefCookieVisitor> keep(visitor);
    qz_stdptr<FakeCookieManager> self(this);
    return postToEngine(JSApiCef::TID_IO, [keep, self, filter] {
        // Chosen before the first call, so the total stays the same throughout. No lock is held
        // during Visit, and the visitor may set or delete cookies from inside it.
        QVector<JSApiCookie> chosen;
        for (const auto &c : self->snapshot())
            if (filter(c))
                chosen.push_back(c);
        for (int i = 0; i < chosen.size(); ++i) {
            bool remove = false;
            const HRESULT go = keep->Visit(chosen[i], i, chosen.size(), &remove);
            // Honoured before the result is looked at, so a visitor can delete a cookie and stop
            // in the same call. The cookie is found by identity, because positions in the store
            // may have changed since the snapshot.
            if (remove) {
                withLock(self->m_state, [&](State &s) {
                    s.cookies.erase(std::remove_if(s.cookies.begin(), s.cookies.end(),
                                                   [&](const Stored &st) { return sameCookie(st.cookie, chosen[i]); }),
                                    s.cookies.end());
                });
            }
            // Only the value 1 goes on to the next cookie. S_OK is 0 and therefore stops the
            // visit, as does an error.
            if (go != 1)
                break;
        }
    });
}

} // namespace engine
} // namespace hostsim
