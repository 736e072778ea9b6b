/*
 * Pins the exact text produced for network error codes, certificate status bits, URLs and time
 * records. Most tests walk a local table of inputs and expected strings and call the naming
 * functions directly, with no engine involved. Time conversion is the exception: it runs as a
 * parameterised test through the simulated engine service, whose call counter and output switch
 * are shared state. The closing test repeats a few inputs through VxCefHandler to show that it
 * gives the same text.
 */
#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_names.h"
#include "hostapi/cef_objects.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

namespace {

struct NetErrorCase {
    int code;
    const char *name;
};

TEST(HandlerNames, NetworkErrorNames)
{
    const NetErrorCase cases[] = {
        {0, "ERR_NONE"},
        {-2, "ERR_FAILED"},
        {-3, "ERR_ABORTED"},
        {-11, "ERR_NOT_IMPLEMENTED"},
        {-105, "ERR_NAME_NOT_RESOLVED"},
        {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
        // Aliased codes: the later name replaces the earlier one.
        {-200, "ERR_CERT_BEGIN"},
        {-213, "ERR_CERT_END"},
        {-212, "ERR_CERT_NAME_CONSTRAINT_VIOLATION"},
        {-300, "ERR_INVALID_URL"},
        {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
        {-400, "ERR_CACHE_MISS"},
        {-501, "ERR_INSECURE_RESPONSE"},
        // Unknown codes, including gaps next to known ones.
        {-1, "UnknownError"},
        {-12, "UnknownError"},
        {-214, "UnknownError"},
        {-999, "UnknownError"},
        {1, "UnknownError"},
        {200, "UnknownError"},
    };
    for (const NetErrorCase &c : cases)
        EXPECT_EQ(VxCefHandlerNames::netErrorToString(c.code), QString::fromLatin1(c.name)) << c.code;
}

// Counts by probing each code from -1000 to 10 and keeping those with a real name. An aliased code
// such as -200 counts once, because the scan visits codes, not names. Adding or dropping a code in
// that range changes the total.
TEST(HandlerNames, NetworkErrorTableHoldsFiftyFourCodes)
{
    int known = 0;
    for (int code = -1000; code <= 10; ++code) {
        if (VxCefHandlerNames::netErrorToString(code) != QLatin1String("UnknownError"))
            ++known;
    }
    EXPECT_EQ(known, 54);
}

struct CertCase {
    uint32_t status;
    const char *text;
};

// Names are joined with "|" from the lowest bit up: 0x5 is 0x1 plus 0x4, so it gives two names.
// Zero has a name of its own, while a non-zero value made only of unnamed bits gives an empty
// string, so callers can tell the two apart.
TEST(HandlerNames, CertificateStatusFlags)
{
    const CertCase cases[] = {
        {0x0, "CERT_STATUS_NONE"},
        {0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
        {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
        {0x5, "CERT_STATUS_COMMON_NAME_INVALID|CERT_STATUS_AUTHORITY_INVALID"},
        {0x10004, "CERT_STATUS_AUTHORITY_INVALID|CERT_STATUS_IS_EV"},
        {0x2040, "CERT_STATUS_REVOKED|CERT_STATUS_PINNED_KEY_MISSING"},
        // Unnamed bits add nothing, alone or mixed with named ones.
        {0x8, ""},
        {0x8 | 0x200 | 0x1000 | 0x40000, ""},
        {0x80000000u, ""},
        {0x8 | 0x2, "CERT_STATUS_DATE_INVALID"},
    };
    for (const CertCase &c : cases) {
        EXPECT_EQ(VxCefHandlerNames::certStatusToString(c.status), QString::fromLatin1(c.text))
            << std::hex << c.status;
    }
}

TEST(HandlerNames, CertificateStatusAllFlagsInTableOrder)
{
    const QString all = VxCefHandlerNames::certStatusToString(0xFFFFFFFFu);
    const QStringList names = all.split(QLatin1Char('|'));
    // Must stop the test on a mismatch, since at(9) below needs at least ten names.
    ASSERT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), QLatin1String("CERT_STATUS_COMMON_NAME_INVALID"));
    EXPECT_EQ(names.at(9), QLatin1String("CERT_STATUS_WEAK_KEY"));
    EXPECT_EQ(names.last(), QLatin1String("CERT_STATUS_CT_COMPLIANCE_FAILED"));
}

struct UrlCase {
    const char *url;
    const char *cut;
};

// The cut falls at whichever of "?" and "#" comes first, and the separator goes too. In
// "page#y?x=1" that is the "#", so the later "?" plays no part; a separator at index 0 leaves
// nothing.
TEST(HandlerNames, UrlWithoutQuery)
{
    const UrlCase cases[] = {
        {"https://a.example/page?x=1#y", "https://a.example/page"},
        {"https://a.example/page#y?x=1", "https://a.example/page"},
        {"https://a.example/page?x=1", "https://a.example/page"},
        {"https://a.example/page#frag", "https://a.example/page"},
        {"https://a.example/page", "https://a.example/page"},
        {"?x=1", ""},
        {"#top", ""},
        {"", ""},
        {"qrc:/web/index.html?x=1", "qrc:/web/index.html"},
    };
    for (const UrlCase &c : cases) {
        EXPECT_EQ(VxCefHandlerNames::urlWithoutQuery(QString::fromLatin1(c.url)),
                  QString::fromLatin1(c.cut))
            << c.url;
    }
}

// Does no range check, which lets the tables below build a record with month 13.
JSApiTime makeTime(int year, int month, int day, int hour, int minute, int second)
{
    JSApiTime t;
    t.year = year;
    t.month = month;
    t.dayOfMonth = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// Fields are printed without zero padding, so 07:05:09 reads "7:5:9".
TEST(HandlerNames, EngineTimeTextComesFromTheRecord)
{
    const JSApiTime t = makeTime(2024, 3, 2, 7, 5, 9);
    // Any non-zero conversion decides only "specified": the text stays the
    // record's own fields.
    EXPECT_EQ(VxCefHandlerNames::timeText(t, 1), QLatin1String("2024-3-2 7:5:9"));
    EXPECT_EQ(VxCefHandlerNames::timeText(t, -5), QLatin1String("2024-3-2 7:5:9"));
    EXPECT_EQ(VxCefHandlerNames::timeText(t, 0), QLatin1String("Unspecified"));
}

// timeToString asks the engine service to convert the record, starting from
// the current time; only a conversion to 0 reads as unspecified.
struct TimeCase {
    const char *name;
    JSApiTime time;
    // When true, the simulated service returns without writing its result, so the value
    // timeToString started from survives.
    bool serviceLeavesOutput;
    const char *text;
};

// The two epoch rows hold the same record and differ only in the flag. A written result of 0 reads
// "Unspecified"; an untouched one is still the current time, which is not 0, so the record's
// fields are printed.
const TimeCase kTimeCases[] = {
    {"valid", makeTime(2024, 3, 2, 7, 5, 9), false, "2024-3-2 7:5:9"},
    {"epoch", makeTime(1970, 1, 1, 0, 0, 0), false, "Unspecified"},
    {"invalid_converted_to_zero", makeTime(2024, 13, 1, 0, 0, 0), false, "Unspecified"},
    // The service leaves its output alone: the current time stays.
    {"invalid_untouched", makeTime(2024, 13, 1, 0, 0, 0), true, "2024-13-1 0:0:0"},
    {"epoch_untouched", makeTime(1970, 1, 1, 0, 0, 0), true, "1970-1-1 0:0:0"},
};

class HandlerTime : public vtest::EngineLayoutTableTest<TimeCase> {
protected:
    void TearDown() override
    {
        // The switch is global to the simulation, so leaving it on would change later tests.
        hostsim::setTimeToTimeTLeavesOutput(false);
        vtest::EngineLayoutTableTest<TimeCase>::TearDown();
    }
};

TEST_P(HandlerTime, ConvertsThroughTheEngineService)
{
    const TimeCase &c = tableCase();
    hostsim::setTimeToTimeTLeavesOutput(c.serviceLeavesOutput);
    // The counter runs on across tests, so only the difference is meaningful: one conversion must
    // make exactly one service call.
    const int before = hostsim::timeToTimeTCalls();
    QString text;
    // The lambda writes to a local by reference, so the check below relies on it having finished
    // when runOnEngine returns.
    vtest::runOnEngine(0, [&] { text = VxCefHandler::timeToString(c.time); });
    EXPECT_EQ(text, QLatin1String(c.text));
    EXPECT_EQ(hostsim::timeToTimeTCalls(), before + 1);
}

VTEST_ENGINE_LAYOUTS_TABLE(HandlerTime, kTimeCases);

// Called outside runOnEngine, the conversion finds no service: the counter stays put and the
// starting time is kept. That is why the epoch record prints its fields here instead of
// "Unspecified".
TEST(HandlerNames, TimeWithoutEngineServiceKeepsTheCurrentTime)
{
    const int before = hostsim::timeToTimeTCalls();
    EXPECT_EQ(VxCefHandler::timeToString(makeTime(1970, 1, 1, 0, 0, 0)), QLatin1String("1970-1-1 0:0:0"));
    EXPECT_EQ(hostsim::timeToTimeTCalls(), before);
}

// The two getters return different strings, so a mix-up of display name and common name would
// show.
class FakePrincipal final : public vtest::CountedFake<IJSApiCefX509CertPrincipal> {
public:
    QString GetDisplayName() override { return QStringLiteral("Example Root CA"); }
    QString GetCommonName() override { return QStringLiteral("example-root"); }
};

TEST(HandlerNames, PrincipalDisplayName)
{
    // A null principal is accepted and gives an empty string.
    EXPECT_EQ(VxCefHandler::principalDisplayName(nullptr), QString());
    auto principal = vtest::makeFake<FakePrincipal>();
    EXPECT_EQ(VxCefHandler::principalDisplayName(principal.get()), QStringLiteral("Example Root CA"));
}

TEST(HandlerNames, HandlerNamesAreTheTables)
{
    EXPECT_EQ(VxCefHandler::netErrorToString(-200), QLatin1String("ERR_CERT_BEGIN"));
    EXPECT_EQ(VxCefHandler::certStatusToString(0x10004),
              QLatin1String("CERT_STATUS_AUTHORITY_INVALID|CERT_STATUS_IS_EV"));
    EXPECT_EQ(VxCefHandler::urlWithoutQuery(QStringLiteral("page#y?x=1")), QLatin1String("page"));
}

} // namespace
