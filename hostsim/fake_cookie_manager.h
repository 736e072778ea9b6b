#pragma once
// The engine's fake cookie manager: one cookie store per request context,
// visited and completed on the engine's IO thread.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostsim/engine_objects.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>
#include <mutex>

namespace hostsim {
namespace engine {

class FakeCookieManager final : public Fake<IJSApiCefCookieManager> {
public:
    void SetSupportedSchemes(const QStringList &schemes, bool, IJSApiCefCompletionCallback *callback) override;
    bool VisitAllCookies(IJSApiCefCookieVisitor *visitor) override;
    bool VisitUrlCookies(const QString &url, bool includeHttpOnly, IJSApiCefCookieVisitor *visitor) override;
    bool SetCookie(const QString &url, const JSApiCookie &cookie, IJSApiCefSetCookieCallback *callback) override;
    bool DeleteCookies(const QString &url, const QString &name, IJSApiCefDeleteCookiesCallback *) override;
    bool FlushStore(IJSApiCefCompletionCallback *callback) override;
    void SetHttpCookieEnabled(bool enabled) override;

    void store(const QUrl &u, JSApiCookie cookie);
    QVector<JSApiCookie> snapshot();

private:
    static QString urlForRecord(const QString &url);
    static bool matches(const JSApiCookie &c, const QUrl &u);
    static void completeOnIo(IJSApiCefCompletionCallback *callback);
    static void answerSet(IJSApiCefSetCookieCallback *callback, bool ok);
    bool visit(IJSApiCefCookieVisitor *visitor, std::function<bool(const JSApiCookie &)> filter);

    std::mutex m;
    QVector<JSApiCookie> cookies;
    bool httpCookieEnabled = false;
};

} // namespace engine
} // namespace hostsim
