#pragma once
// The engine's fake cookie manager: one cookie store per request context,
// kept by the engine's rules and answered on the engine's IO thread.
//
// A set cookie without a domain is a host cookie of the URL's host; with a
// domain it is a domain cookie (stored with a leading dot) and the domain
// must be the host or one of its parents and not a public suffix. Refused:
// Secure from a non-https URL, ';' or control characters in the name or
// value, name and value together over 4096 bytes, a URL without a host. An
// expiry in the past deletes the cookie. A visit of a URL takes the cookies
// whose domain and path match it (RFC 6265), Secure ones only over https,
// HttpOnly ones when asked, longest path first. FlushStore writes the
// persistent cookies to "<cache path>/Cookies" (through a temporary file),
// which the next cookie manager of that cache path loads.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostsim/engine_objects.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cstdint>
#include <functional>
#include <mutex>

namespace hostsim {
namespace engine {

class FakeCookieManager final : public Fake<IJSApiCefCookieManager> {
public:
    explicit FakeCookieManager(const QString &cachePath = QString());

    void SetSupportedSchemes(const QStringList &schemes, bool, IJSApiCefCompletionCallback *callback) override;
    bool VisitAllCookies(IJSApiCefCookieVisitor *visitor) override;
    bool VisitUrlCookies(const QString &url, bool includeHttpOnly, IJSApiCefCookieVisitor *visitor) override;
    bool SetCookie(const QString &url, const JSApiCookie &cookie, IJSApiCefSetCookieCallback *callback) override;
    bool DeleteCookies(const QString &url, const QString &name, IJSApiCefDeleteCookiesCallback *callback) override;
    bool FlushStore(IJSApiCefCompletionCallback *callback) override;
    void SetHttpCookieEnabled(bool enabled) override;

    // Stores by the rules above; false when refused.
    bool store(const QUrl &u, JSApiCookie cookie);
    QVector<JSApiCookie> snapshot();

    struct Stored {
        JSApiCookie cookie;
        bool persistent = false;
        int64_t expiry = 0;  // seconds since 1970, when persistent
    };
    struct State {
        std::mutex mutex;
        QVector<Stored> cookies;
        bool httpCookieEnabled = false;
    };

private:
    static QString urlForRecord(const QString &url);
    static void completeOnIo(IJSApiCefCompletionCallback *callback);
    bool visit(IJSApiCefCookieVisitor *visitor, std::function<bool(const JSApiCookie &)> filter);
    QString storeFile() const;
    void load();

    const QString m_cachePath;
    State m_state;
};

// The rules, for the store and its tests.
namespace cookierules {
bool isPublicSuffix(const QString &domain);
// The cookie's domain (leading dot: a domain cookie) covers host.
bool domainMatches(const QString &cookieDomain, const QString &host);
bool pathMatches(const QString &cookiePath, const QString &requestPath);
QString defaultPath(const QUrl &url);
} // namespace cookierules

} // namespace engine
} // namespace hostsim
