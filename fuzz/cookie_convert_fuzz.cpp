// Cookies a page or the host hands over, turned into the engine's records
// and back.
#include "fuzz/fuzz_check.h"
#include "handler/cookie_convert.h"

#include <QDateTime>
#include <QNetworkCookie>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The engine's conversion: calendar fields in UTC to seconds since 1970.
bool engineSeconds(const JSApiTime &time, int64_t *seconds)
{
    const QDate date(time.year, time.month, time.dayOfMonth);
    const QTime clock(time.hour, time.minute, time.second);
    if (!date.isValid() || !clock.isValid())
        return false;
    *seconds = QDateTime(date, clock, Qt::UTC).toSecsSinceEpoch();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    // Eight bytes of seconds (any 64-bit value), the rest a Set-Cookie line.
    int64_t seconds = 0;
    std::memcpy(&seconds, data, sizeof seconds);
    // About 12,700 years either side of 1970: Qt's milliseconds stay in range.
    seconds %= 400000000000LL;
    const QByteArray line(reinterpret_cast<const char *>(data + 8), int(size - 8));

    for (QNetworkCookie cookie : QNetworkCookie::parseCookies(line)) {
        if (data[8] & 1)
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        const JSApiCookie record = vxcef::toEngineCookie(cookie);
        const QDateTime expiry = cookie.expirationDate();
        FUZZ_CHECK(record.has_expires == ((!cookie.isSessionCookie() && expiry.isValid()) ? 1 : 0));
        FUZZ_CHECK(record.same_site == (cookie.isSecure() ? 1 : 0));
        FUZZ_CHECK(record.name.toUtf8() == QString::fromUtf8(cookie.name()).toUtf8());
        if (record.has_expires) {
            const JSApiTime &t = record.expires;
            FUZZ_CHECK(t.dayOfWeek >= 0 && t.dayOfWeek <= 6);
            FUZZ_CHECK(t.month >= 1 && t.month <= 12 && t.dayOfMonth >= 1 && t.dayOfMonth <= 31);
            FUZZ_CHECK(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60);
            FUZZ_CHECK(t.millisecond == 0);
        }

        // Back: an expiry only for a record that has one and converts, within
        // the years 1 to 9999, to the second.
        const QNetworkCookie back = vxcef::fromEngineCookie(record, engineSeconds);
        FUZZ_CHECK(back.name() == QString::fromUtf8(cookie.name()).toUtf8());
        FUZZ_CHECK(back.isSecure() == cookie.isSecure() && back.isHttpOnly() == cookie.isHttpOnly());
        if (!record.has_expires) {
            FUZZ_CHECK(back.isSessionCookie());
        } else {
            const int year = expiry.toUTC().date().year();
            if (year >= 1 && year <= 9999)
                FUZZ_CHECK(!back.isSessionCookie()
                           && back.expirationDate().toSecsSinceEpoch() == expiry.toSecsSinceEpoch());
            else
                FUZZ_CHECK(back.isSessionCookie());
        }
    }

    // Raw engine records with any calendar fields.
    JSApiCookie raw;
    raw.has_expires = data[0] & 1;
    raw.expires.year = int(int16_t(data[1] | (data[2] << 8)));
    raw.expires.month = data[3] % 14;
    raw.expires.dayOfMonth = data[4] % 33;
    raw.expires.hour = data[5] % 26;
    raw.expires.minute = data[6] % 62;
    raw.expires.second = data[7] % 62;
    const QNetworkCookie fromRaw = vxcef::fromEngineCookie(raw, engineSeconds);
    if (!fromRaw.isSessionCookie()) {
        const int year = fromRaw.expirationDate().toUTC().date().year();
        FUZZ_CHECK(raw.has_expires && year >= 1 && year <= 9999);
    }
    return 0;
}
