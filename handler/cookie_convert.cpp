// Conversion between Qt's cookies and the engine's cookie records.
#include "handler/cookie_convert.h"

#include <QDateTime>

namespace vxcef {

namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr int64_t kFirstSecond = -62135596800LL;
constexpr int64_t kLastSecond = 253402300799LL;

} // namespace

JSApiTime toEngineTime(const QDateTime &date)
{
    JSApiTime time;
    if (!date.isValid())
        return time;
    const QDateTime utc = date.toUTC();
    time.year = utc.date().year();
    time.month = utc.date().month();
    // Qt counts 1 = Monday to 7 = Sunday.
    time.dayOfWeek = utc.date().dayOfWeek() % 7;
    time.dayOfMonth = utc.date().day();
    time.hour = utc.time().hour();
    time.minute = utc.time().minute();
    time.second = utc.time().second();
    return time;
}

JSApiCookie toEngineCookie(const QNetworkCookie &cookie)
{
    JSApiCookie record;
    record.name = QString::fromUtf8(cookie.name());
    record.value = QString::fromUtf8(cookie.value());
    record.domain = cookie.domain();
    record.path = cookie.path();
    record.secure = cookie.isSecure() ? 1 : 0;
    record.httponly = cookie.isHttpOnly() ? 1 : 0;
    // A session cookie has no expiry at all.
    const QDateTime expiry = cookie.expirationDate();
    if (!cookie.isSessionCookie() && expiry.isValid()) {
        record.has_expires = 1;
        record.expires = toEngineTime(expiry);
    }
    record.same_site = cookie.isSecure() ? 1 : 0;
    return record;
}

QNetworkCookie fromEngineCookie(const JSApiCookie &record, const EngineTimeToSeconds &toSeconds)
{
    QNetworkCookie cookie;
    cookie.setDomain(record.domain);
    // Without an expiry the engine's time is zero, which would read as a
    // cookie that expired long ago: it is a session cookie.
    if (record.has_expires && toSeconds) {
        int64_t seconds = 0;
        if (toSeconds(record.expires, &seconds) && seconds >= kFirstSecond && seconds <= kLastSecond)
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    }
    cookie.setHttpOnly(record.httponly != 0);
    cookie.setSecure(record.secure != 0);
    cookie.setName(record.name.toUtf8());
    cookie.setPath(record.path);
    cookie.setValue(record.value.toUtf8());
    return cookie;
}

} // namespace vxcef
