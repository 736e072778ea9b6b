// Qt cookies to engine records and back.

#include "handler/cookie_convert.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

struct ToEngineCase {
    const char *name;
    QNetworkCookie cookie;
    // One column serves two checks: the loop compares both r.secure and r.same_site with it. The
    // secure case therefore expects 1 in both fields and the others 0 in both.
    int sameSite;
    int hasExpires;
    JSApiTime expires;
};

// An invalid expiry leaves the cookie a session cookie, which is how the "no date" case gets
// has_expires 0. The value carries a two-byte UTF-8 character, so a conversion that read the bytes
// as Latin-1 would fail the value check.
QNetworkCookie cookieWith(bool secure, const QDateTime &expiry)
{
    QNetworkCookie c("sid", "v\xc3\xa4lue");
    c.setDomain(QStringLiteral(".a.example"));
    c.setPath(QStringLiteral("/p"));
    c.setSecure(secure);
    c.setHttpOnly(true);
    if (expiry.isValid())
        c.setExpirationDate(expiry);
    return c;
}

// Months count from 1 and weekdays from 0 for Sunday, so 2024-06-02 is month 6, weekday 0. The
// millisecond keeps what JSApiTime starts with, and sameTime compares it too.
JSApiTime engineTime(int y, int mo, int dw, int d, int h, int mi, int s)
{
    JSApiTime t;
    t.year = y;
    t.month = mo;
    t.dayOfWeek = dw;
    t.dayOfMonth = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

bool sameTime(const JSApiTime &a, const JSApiTime &b)
{
    return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek && a.dayOfMonth == b.dayOfMonth
           && a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

TEST(CookieConvert, QtCookiesBecomeEngineRecords)
{
    // 2024-06-02 is a Sunday, 2024-06-03 a Monday.
    const ToEngineCase cases[] = {
        {"secure Sunday", cookieWith(true, QDateTime(QDate(2024, 6, 2), QTime(10, 20, 30), Qt::UTC)), 1, 1,
         engineTime(2024, 6, 0, 2, 10, 20, 30)},
        {"plain Monday", cookieWith(false, QDateTime(QDate(2024, 6, 3), QTime(0, 0, 1), Qt::UTC)), 0, 1,
         engineTime(2024, 6, 1, 3, 0, 0, 1)},
        {"no date", cookieWith(false, QDateTime()), 0, 0, JSApiTime()},
        {"after 2106", cookieWith(false, QDateTime(QDate(2107, 1, 1), QTime(0, 0), Qt::UTC)), 0, 1,
         engineTime(2107, 1, 6, 1, 0, 0, 0)},
        // Tokyo is UTC+9: the engine gets the UTC fields, a day earlier.
        {"Tokyo morning", cookieWith(false, QDateTime(QDate(2024, 6, 3), QTime(8, 0), QTimeZone("Asia/Tokyo"))), 0, 1,
         engineTime(2024, 6, 0, 2, 23, 0, 0)},
    };
    for (const ToEngineCase &c : cases) {
        const JSApiCookie r = vxcef::toEngineCookie(c.cookie);
        EXPECT_EQ(r.name, QStringLiteral("sid")) << c.name;
        EXPECT_EQ(r.value, QString::fromUtf8("v\xc3\xa4lue")) << c.name;
        EXPECT_EQ(r.domain, QStringLiteral(".a.example")) << c.name;
        EXPECT_EQ(r.path, QStringLiteral("/p")) << c.name;
        EXPECT_EQ(r.httponly, 1) << c.name;
        EXPECT_EQ(r.secure, c.sameSite) << c.name;
        EXPECT_EQ(r.same_site, c.sameSite) << c.name;
        EXPECT_EQ(r.has_expires, c.hasExpires) << c.name;
        EXPECT_TRUE(sameTime(r.expires, c.expires)) << c.name;
        // A QNetworkCookie carries neither a creation nor an access time, so both records must
        // still equal a default JSApiTime.
        EXPECT_TRUE(sameTime(r.creation, JSApiTime()) && sameTime(r.last_access, JSApiTime())) << c.name;
    }
}

TEST(CookieConvert, LocalTimeOfTheProcessGoesOutAsUtc)
{
    const char *old = std::getenv("TZ");
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const JSApiCookie r =
        vxcef::toEngineCookie(cookieWith(false, QDateTime(QDate(2030, 1, 1), QTime(5, 0), Qt::LocalTime)));
    // TZ belongs to the whole process, so it is put back before the check. An unset variable is
    // removed again, not set to empty text.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // 05:00 on Tuesday 2030-01-01 in Tokyo is nine hours ahead of UTC, hence 20:00 on Monday
    // 2029-12-31: day, month, year and weekday all change.
    EXPECT_TRUE(sameTime(r.expires, engineTime(2029, 12, 1, 31, 20, 0, 0)));
}

struct FromEngineCase {
    const char *name;
    int hasExpires;
    bool converts;
    int64_t seconds;
    QDateTime expected;  // invalid: a session cookie
};

TEST(CookieConvert, EngineRecordsBecomeQtCookies)
{
    // 4323283200 lies above 2^32 (4294967296), so a 32-bit count of seconds would wrap.
    // 253402300800 is the first second of year 10000, and there the cookie is expected to end up
    // as a session cookie.
    const FromEngineCase cases[] = {
        {"expiry", 1, true, 1717323630, QDateTime::fromSecsSinceEpoch(1717323630, Qt::UTC)},
        {"after 2106", 1, true, 4323283200LL, QDateTime(QDate(2107, 1, 1), QTime(0, 0), Qt::UTC)},
        {"no expiry", 0, true, 1717323630, QDateTime()},
        {"conversion fails", 1, false, 1717323630, QDateTime()},
        {"beyond year 9999", 1, true, 253402300800LL, QDateTime()},
    };
    for (const FromEngineCase &c : cases) {
        JSApiCookie r;
        r.name = QString::fromUtf8("n\xc3\xa4me");
        r.value = QStringLiteral("value");
        r.domain = QStringLiteral("a.example");
        r.path = QStringLiteral("/");
        r.secure = 1;
        r.has_expires = c.hasExpires;
        int asked = 0;
        const QNetworkCookie q = vxcef::fromEngineCookie(r, [&](const JSApiTime &, int64_t *out) {
            ++asked;
            *out = c.seconds;
            return c.converts;
        });
        EXPECT_EQ(q.name(), QByteArray("n\xc3\xa4me")) << c.name;
        EXPECT_EQ(q.value(), QByteArray("value")) << c.name;
        EXPECT_EQ(q.domain(), QStringLiteral("a.example")) << c.name;
        EXPECT_TRUE(q.isSecure()) << c.name;
        EXPECT_FALSE(q.isHttpOnly()) << c.name;
        EXPECT_EQ(q.expirationDate(), c.expected) << c.name;
        EXPECT_EQ(q.isSessionCookie(), !c.expected.isValid()) << c.name;
        // hasExpires is 0 or 1 and doubles as the expected number of calls: the converter runs
        // once for a record with an expiry and not at all without one.
        EXPECT_EQ(asked, c.hasExpires) << c.name;
    }
}

} // namespace
