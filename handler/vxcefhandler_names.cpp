/*
 * Turns engine numbers, times and URLs into text for logging. Network errors are looked up by
 * exact code in a map built on first use, while certificate flags are collected by walking a fixed
 * table, since several can be set at once. The handler's own functions mostly forward to the
 * stateless ones; the time function first lets the engine convert the record, and the principal's
 * name is read from the object itself.
 */
#include "handler/vxcefhandler_names.h"

#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/jsapicef_service.h"

#include <QMap>

#include <ctime>
#include <utility>

namespace {

// Filled inside the static initialiser, so a first use from two threads
// cannot race. -200 and -213 appear twice as in the engine's enumeration
// (aliases of the first and last certificate error); the later name wins.
const QMap<int, QString> &netErrorNames()
{
    // The lambda runs once, on the first call; afterwards the map is only read, so callers can
    // share the returned reference without a lock.
    static const QMap<int, QString> names = [] {
        static const std::pair<int, const char *> rows[] = {
            {0, "ERR_NONE"},
            {-2, "ERR_FAILED"},
            {-3, "ERR_ABORTED"},
            {-4, "ERR_INVALID_ARGUMENT"},
            {-5, "ERR_INVALID_HANDLE"},
            {-6, "ERR_FILE_NOT_FOUND"},
            {-7, "ERR_TIMED_OUT"},
            {-8, "ERR_FILE_TOO_BIG"},
            {-9, "ERR_UNEXPECTED"},
            {-10, "ERR_ACCESS_DENIED"},
            {-11, "ERR_NOT_IMPLEMENTED"},
            {-100, "ERR_CONNECTION_CLOSED"},
            {-101, "ERR_CONNECTION_RESET"},
            {-102, "ERR_CONNECTION_REFUSED"},
            {-103, "ERR_CONNECTION_ABORTED"},
            {-104, "ERR_CONNECTION_FAILED"},
            {-105, "ERR_NAME_NOT_RESOLVED"},
            {-106, "ERR_INTERNET_DISCONNECTED"},
            {-107, "ERR_SSL_PROTOCOL_ERROR"},
            {-108, "ERR_ADDRESS_INVALID"},
            {-109, "ERR_ADDRESS_UNREACHABLE"},
            {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
            {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
            {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
            {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
            {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
            {-200, "ERR_CERT_COMMON_NAME_INVALID"},
            {-200, "ERR_CERT_BEGIN"},
            {-201, "ERR_CERT_DATE_INVALID"},
            {-202, "ERR_CERT_AUTHORITY_INVALID"},
            {-203, "ERR_CERT_CONTAINS_ERRORS"},
            {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
            {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
            {-206, "ERR_CERT_REVOKED"},
            {-207, "ERR_CERT_INVALID"},
            {-208, "ERR_CERT_WEAK_SIGNATURE_ALGORITHM"},
            {-209, "ERR_CERT_NOT_IN_DNS"},
            {-210, "ERR_CERT_NON_UNIQUE_NAME"},
            {-211, "ERR_CERT_WEAK_KEY"},
            {-212, "ERR_CERT_NAME_CONSTRAINT_VIOLATION"},
            {-213, "ERR_CERT_VALIDITY_TOO_LONG"},
            {-213, "ERR_CERT_END"},
            {-300, "ERR_INVALID_URL"},
            {-301, "ERR_DISALLOWED_URL_SCHEME"},
            {-302, "ERR_UNKNOWN_URL_SCHEME"},
            {-310, "ERR_TOO_MANY_REDIRECTS"},
            {-311, "ERR_UNSAFE_REDIRECT"},
            {-312, "ERR_UNSAFE_PORT"},
            {-320, "ERR_INVALID_RESPONSE"},
            {-321, "ERR_INVALID_CHUNKED_ENCODING"},
            {-322, "ERR_METHOD_NOT_SUPPORTED"},
            {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
            {-324, "ERR_EMPTY_RESPONSE"},
            {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
            {-400, "ERR_CACHE_MISS"},
            {-501, "ERR_INSECURE_RESPONSE"},
        };
        // Counts rows, not keys: 56 rows give 54 map entries because two codes occur twice. Adding
        // or removing a row means changing this number too.
        static_assert(sizeof(rows) / sizeof(rows[0]) == 56, "one row per published code");
        QMap<int, QString> map;
        // insert() replaces an existing value, so row order matters: -200 ends as ERR_CERT_BEGIN
        // and -213 as ERR_CERT_END.
        for (const auto &row : rows)
            map.insert(row.first, QString::fromLatin1(row.second));
        return map;
    }();
    return names;
}

// One table row: a mask with a single bit set and a string literal, which needs no owner.
struct CertStatusRow {
    uint32_t bit;
    const char *name;
};

// The engine's certificate status flags, in the order names are joined.
constexpr CertStatusRow kCertStatusRows[] = {
    {0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
    {0x2, "CERT_STATUS_DATE_INVALID"},
    {0x4, "CERT_STATUS_AUTHORITY_INVALID"},
    {0x10, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
    {0x20, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
    {0x40, "CERT_STATUS_REVOKED"},
    {0x80, "CERT_STATUS_INVALID"},
    {0x100, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
    {0x400, "CERT_STATUS_NON_UNIQUE_NAME"},
    {0x800, "CERT_STATUS_WEAK_KEY"},
    {0x2000, "CERT_STATUS_PINNED_KEY_MISSING"},
    {0x4000, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
    {0x8000, "CERT_STATUS_VALIDITY_TOO_LONG"},
    {0x10000, "CERT_STATUS_IS_EV"},
    {0x20000, "CERT_STATUS_REV_CHECKING_ENABLED"},
    {0x80000, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
    {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
};
// Has to be raised or lowered along with the table, so a row lost by accident stops the build.
static_assert(sizeof(kCertStatusRows) / sizeof(kCertStatusRows[0]) == 17, "17 named flags");

} // namespace

// The sign is part of the key: -105 gives ERR_NAME_NOT_RESOLVED, but 105 gives UnknownError.
// constFind leaves the map unchanged when the code is absent, which operator[] on a non-const map
// would not.
QString VxCefHandlerNames::netErrorToString(int errorCode)
{
    const QMap<int, QString> &names = netErrorNames();
    const auto it = names.constFind(errorCode);
    return it != names.constEnd() ? *it : QStringLiteral("UnknownError");
}

// Tests the status against each row in turn. For 0x5 the rows 0x1 and 0x4 match, which gives
// "CERT_STATUS_COMMON_NAME_INVALID|CERT_STATUS_AUTHORITY_INVALID".
QString VxCefHandlerNames::certStatusToString(uint32_t status)
{
    // Zero needs its own answer because the loop would leave the text empty. An empty result
    // therefore means that bits were set but none has a name, as with 0x8 alone.
    if (status == 0)
        return QStringLiteral("CERT_STATUS_NONE");
    QString text;
    for (const CertStatusRow &row : kCertStatusRows) {
        if (!(status & row.bit))
            continue;
        // The separator goes in front of every name but the first matching one, so the text
        // neither starts nor ends with a bar.
        if (!text.isEmpty())
            text += QLatin1Char('|');
        text += QLatin1String(row.name);
    }
    return text;
}

// A record that converts to exactly second 0, the start of 1970, also reads as unspecified.
QString VxCefHandlerNames::timeText(const JSApiTime &time, int64_t convertedSeconds)
{
    // The seconds only tell "unspecified" apart; the text is the record's.
    if (convertedSeconds == 0)
        return QStringLiteral("Unspecified");
    // Each arg() fills the lowest marker left, so the order of the calls is the order of the
    // fields. Chaining is harmless here because numbers cannot bring in new markers. The seventh
    // of March 2024 at five past nine reads "2024-3-7 9:5:0".
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(time.year)
        .arg(time.month)
        .arg(time.dayOfMonth)
        .arg(time.hour)
        .arg(time.minute)
        .arg(time.second);
}

// Either mark may come first: "a?b#c" is cut at the query and "a#b?c" at the fragment, and both
// give "a".
QString VxCefHandlerNames::urlWithoutQuery(const QString &url)
{
    const int query = url.indexOf(QLatin1Char('?'));
    const int fragment = url.indexOf(QLatin1Char('#'));
    int cut = query;
    // A position of -1 means not found. Without a query the fragment's position is taken even if
    // it is -1 as well, and that is what the last line reads as nothing to cut.
    if (cut < 0 || (fragment >= 0 && fragment < cut))
        cut = fragment;
    return cut < 0 ? url : url.left(cut);
}

// ---- the handler's name functions ------------------------------------------

QString VxCefHandler::netErrorToString(int errorCode) { return VxCefHandlerNames::netErrorToString(errorCode); }

QString VxCefHandler::certStatusToString(uint32_t status) { return VxCefHandlerNames::certStatusToString(status); }

QString VxCefHandler::timeToString(const JSApiTime &time)
{
    // Starts at the current time; the engine converts the record into the
    // same variable and may leave it untouched.
    int64_t seconds = std::time(nullptr);
    // Without the service the variable keeps the current time, which is not 0, so the record's
    // fields are still printed. "Unspecified" thus needs a conversion that really wrote 0.
    if (IJSApiCefService *service = GetJSApiCefService())
        service->TimeToTimeT(time, &seconds);
    return VxCefHandlerNames::timeText(time, seconds);
}

// A missing principal gives a null string, so callers can log the result without testing first.
QString VxCefHandler::principalDisplayName(IJSApiCefX509CertPrincipal *principal)
{
    return principal ? principal->GetDisplayName() : QString();
}

QString VxCefHandler::urlWithoutQuery(const QString &url) { return VxCefHandlerNames::urlWithoutQuery(url); }
