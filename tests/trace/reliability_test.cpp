/*
 * Tests the pieces of a load report: whether the load succeeded, whether a failure or an app is
 * left out, and which versions and fields are sent. The block list is read on first use and again
 * once enough ticks have passed, so its tests set the tick count and the settings before the first
 * query. The plugin version and the platform check instead stay as first read.
 */
#include "trace/vcefreliability.h"

#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace vcefreliability;

struct OutcomeCase {
    const char *name;
    int status;
    int httpCode;
    int netError;
    bool success;
};

TEST(Reliability, SuccessRule)
{
    // Status 4 fails whatever else holds. With status 1, error -3 is a success even without a
    // response; otherwise the HTTP code must lie in 200 to 299 and the error must not be negative.
    // So 204 with -2 fails, while 200 with 5 passes.
    const OutcomeCase cases[] = {
        {"ok", 1, 200, 0, true},
        {"no content", 1, 204, 0, true},
        {"top of 2xx", 1, 299, 0, true},
        {"failed status wins", 4, 200, 0, false},
        {"aborted without response", 1, -1, -3, true},
        {"aborted and failed", 4, -1, -3, false},
        {"2xx with an error", 1, 204, -2, false},
        {"redirect", 1, 302, 0, false},
        {"not found", 1, 404, 0, false},
        {"below 2xx", 1, 199, 0, false},
        {"no response, other error", 1, -1, -105, false},
        {"positive error code", 1, 200, 5, true},
    };
    for (const OutcomeCase &c : cases)
        EXPECT_EQ(isSuccess(c.status, c.httpCode, c.netError), c.success) << c.name;
}

TEST(Reliability, IgnoredFailures)
{
    // Error -104 is ignored for both resource types tried, -105 only together with type 6. Type 6
    // alone is not enough, as the rows with -3 and 0 show.
    const struct {
        int netError;
        int resourceType;
        bool ignored;
    } cases[] = {{-104, 0, true}, {-104, 6, true}, {-105, 6, true}, {-105, 0, false}, {-3, 6, false},
                 {0, 6, false},   {-106, 1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(isIgnoredReliabilityFailure(200, c.netError, c.resourceType), c.ignored)
            << c.netError << " " << c.resourceType;
}

struct TickCase {
    const char *name;
    uint32_t mark;
    uint32_t now;
    int interval;
    bool due;
};

TEST(Reliability, UpdateDueTable)
{
    // When now is below mark, the elapsed time comes out as 0xFFFFFFFF - mark + now: for
    // 0xFFFFFF00 and 256 that is 255 + 256 = 511. The interval is compared as unsigned, so -1 acts
    // as 0xFFFFFFFF.
    const TickCase cases[] = {
        {"same tick never due", 100, 100, 0, false},
        {"interval 0, new tick", 100, 101, 0, true},
        {"just short", 1000, 1999, 1000, false},
        {"exactly the interval", 1000, 2000, 1000, true},
        {"wrap gives one short: 511 < 512", 0xFFFFFF00u, 256, 512, false},
        {"wrap gives 511", 0xFFFFFF00u, 256, 511, true},
        {"negative interval is about 49.7 days", 0, 0xFFFFFFFEu, -1, false},
        {"negative interval reached at the top", 0, 0xFFFFFFFFu, -1, true},
        {"older tick across the wrap", 10, 5, 7200000, true},
    };
    for (const TickCase &c : cases) {
        // A copy, because isUpdateDue changes the mark itself: it moves to now when the update is
        // due and otherwise stays, so that elapsed time adds up over several calls.
        uint32_t mark = c.mark;
        EXPECT_EQ(isUpdateDue(mark, c.now, c.interval), c.due) << c.name;
        EXPECT_EQ(mark, c.due ? c.now : c.mark) << c.name;
    }
}

struct BlockCase {
    const char *appId;
    bool blocked;
};

TEST(Reliability, BlockListWithBlankPart)
{
    // The parts are blocked.app, one space, an empty part and Case. A blank part also blocks blank
    // ids of another length, such as the two spaces below, while other ids must match exactly,
    // including leading spaces.
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("blocked.app; ;;Case"));
    const BlockCase cases[] = {
        {"blocked.app", true}, {"  ", true},    {"", true},       {" blocked.app", false},
        {"other", false},      {"case", false}, {"Case", true},
    };
    for (const BlockCase &c : cases)
        EXPECT_EQ(isReliabilityReportBlocked(QString::fromLatin1(c.appId)), c.blocked) << '"' << c.appId << '"';
}

TEST(Reliability, BlockListAllBlocksEveryApp)
{
    // The entry "all" works beside other entries and covers the empty app id too.
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("x;all"));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("any")));
    EXPECT_TRUE(isReliabilityReportBlocked(QString()));
}

TEST(Reliability, EmptyBlockListBlocksNothing)
{
    // Without the setting the set holds one empty string. That alone counts as no list, so the
    // empty app id is not blocked, unlike when blank parts stand beside real names.
    EXPECT_EQ(readReliabilityBlockList(), QSet<QString>{QString()});
    EXPECT_FALSE(isReliabilityReportBlocked(QString()));
    EXPECT_FALSE(isReliabilityReportBlocked(QStringLiteral("any")));
}

TEST(Reliability, SwitchOffBlocksEverything)
{
    // No block list is stored here, so the switch alone does the blocking.
    vtest::setPluginSetting(QStringLiteral("ENM"), false);
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("any")));
}

TEST(Reliability, OddBlockListTexts)
{
    // The first part of 1,048,576 letters must neither hide the parts behind it nor match the
    // single letter a. The tab is caught by the blank parts, so blank covers more than spaces.
    QString big(1024 * 1024, QLatin1Char('a'));
    big += QStringLiteral(";;; ;x");
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), big);
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("x")));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("\t")));
    EXPECT_FALSE(isReliabilityReportBlocked(QStringLiteral("a")));
}

TEST(Reliability, BlockListIsReadAgainAfterItsInterval)
{
    // The start lies 256 ticks before the wrap, so the interval of 512 spans it. The first query
    // reads the list and sets the mark at this tick.
    win32model::setTickCount(0xFFFFFF00u);
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockListUpdateInterval"), 512);
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("first"));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("first")));
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("second"));
    // 511 by the wrapped count: not yet.
    win32model::setTickCount(256);
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("first")));
    EXPECT_FALSE(isReliabilityReportBlocked(QStringLiteral("second")));
    // 255 + 257 = 512 reaches the interval, so the next query reads the list anew.
    win32model::setTickCount(257);
    EXPECT_FALSE(isReliabilityReportBlocked(QStringLiteral("first")));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("second")));
    // The interval itself is kept.
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockListUpdateInterval"), 1);
    EXPECT_EQ(getBlockListUpdateInterval(), 512);
}

TEST(Reliability, IntervalThatIsNoNumberActsAsZero)
{
    // With interval 0 the list is kept while the tick stays at 5000 and read again as soon as it
    // differs.
    win32model::setTickCount(5000);
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockListUpdateInterval"), QStringLiteral("soon"));
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("first"));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("first")));
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("second"));
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("first"))) << "same tick";
    win32model::advanceTickCount(1);
    EXPECT_TRUE(isReliabilityReportBlocked(QStringLiteral("second")));
}

// Builds a raw version block, cut or padded with zeros to size, so that one a byte short can be
// tested. The high and low words of ms and ls are the four version parts: 0x00020003 and
// 0x00040005 give 2.3.4.5.
std::vector<BYTE> fixedInfo(DWORD signature, DWORD ms, DWORD ls, size_t size)
{
    VS_FIXEDFILEINFO info{};
    info.dwSignature = signature;
    info.dwFileVersionMS = ms;
    info.dwFileVersionLS = ls;
    std::vector<BYTE> bytes(sizeof info);
    std::memcpy(bytes.data(), &info, sizeof info);
    bytes.resize(size);
    return bytes;
}

TEST(Reliability, FileVersions)
{
    const std::wstring good = L"C:\\app\\libcef.dll";
    // 65535 is the largest value a 16-bit version part can hold.
    win32model::setModuleVersion(L"libcef.dll", good, 120, 1, 8, 65535);
    EXPECT_EQ(getModuleFileVersion(QStringLiteral("libcef.dll")), QLatin1String("120.1.8.65535"));
    // The module is found in another letter case and without its .dll ending.
    EXPECT_EQ(getModuleFileVersion(QStringLiteral("LIBCEF")), QLatin1String("120.1.8.65535"));
    EXPECT_EQ(getFileVersion(QString::fromStdWString(good)), QLatin1String("120.1.8.65535"));
    EXPECT_EQ(getModuleFileVersion(QStringLiteral("missing.dll")), QString());
    EXPECT_EQ(getFileVersion(QStringLiteral("C:\\none.dll")), QString());

    const struct {
        const char *name;
        std::vector<BYTE> value;
        const char *expected;
    } cases[] = {
        {"whole", fixedInfo(0xFEEF04BDu, 0x00020003u, 0x00040005u, sizeof(VS_FIXEDFILEINFO)), "2.3.4.5"},
        {"short block", fixedInfo(0xFEEF04BDu, 0x00020003u, 0x00040005u, sizeof(VS_FIXEDFILEINFO) - 1), ""},
        {"no signature", fixedInfo(0x12345678u, 0x00020003u, 0x00040005u, sizeof(VS_FIXEDFILEINFO)), ""},
        {"no root value", {}, ""},
    };
    for (const auto &c : cases) {
        // Each row reuses the same path, so a version kept from the row before would show up here.
        win32model::setFileVersionValue(L"C:\\v.dll", c.value);
        EXPECT_EQ(getFileVersion(QStringLiteral("C:\\v.dll")), QLatin1String(c.expected)) << c.name;
    }
}

TEST(Reliability, PluginVersionsAreKeptEvenWhenEmpty)
{
    // libcef.dll has no version yet, so the part before the bar is empty. This incomplete text is
    // kept too, and the versions set later do not change it.
    win32model::setModuleVersion(L"vcefwebview.dll", L"C:\\addons\\vcefwebview.dll", 3, 2, 1, 0);
    EXPECT_EQ(pluginVersion(), QLatin1String("|3.2.1.0"));
    win32model::setModuleVersion(L"libcef.dll", L"C:\\app\\libcef.dll", 9, 9, 9, 9);
    win32model::setModuleVersion(L"vcefwebview.dll", L"C:\\addons\\vcefwebview.dll", 4, 0, 0, 0);
    EXPECT_EQ(pluginVersion(), QLatin1String("|3.2.1.0"));
}

TEST(Reliability, FirebaseIsReadOnce)
{
    hostsim::setProductValue(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform"), QStringLiteral("firebase"));
    EXPECT_TRUE(isFirebasePlatform());
    hostsim::setProductValue(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform"), QStringLiteral("other"));
    EXPECT_TRUE(isFirebasePlatform());
    EXPECT_EQ(hostsim::productValueReads(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform")), 1);
}

TEST(Reliability, FieldTable)
{
    VCefLoadUrlTrace::TraceIds ids;
    ids.pid = 4242;
    ids.browserId = QStringLiteral("{b}");
    // User-info, query and fragment are cut from the uri, so t=SECRET does not reach the report,
    // while the port stays. %3F must remain encoded, or the rest of the path would read as a
    // query.
    const QHash<QString, QString> f = reliabilityFields(
        false, QStringLiteral("https://u:p@h.example:8443/p%3Fq?t=SECRET#f"), QStringLiteral("h.example"),
        QStringLiteral("10.0.0.1"), QStringLiteral("app"), -105, QStringLiteral("GET"), -1, 35, QStringLiteral("0.001"),
        QStringLiteral("1.2.3.4|5.6.7.8"), ids);
    // The whole hash is compared, so an extra field fails as well: while the session id is unset,
    // sessionid must be absent rather than empty.
    const QHash<QString, QString> expected{
        {QStringLiteral("result_type"), QStringLiteral("2")},
        {QStringLiteral("uri"), QStringLiteral("https://h.example:8443/p%3Fq")},
        {QStringLiteral("host"), QStringLiteral("h.example")},
        {QStringLiteral("ip"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("app_id"), QStringLiteral("app")},
        {QStringLiteral("trans_layer"), QStringLiteral("cef")},
        {QStringLiteral("tl_code"), QStringLiteral("-105")},
        {QStringLiteral("app_layer"), QStringLiteral("http")},
        {QStringLiteral("al_method"), QStringLiteral("GET")},
        {QStringLiteral("al_code"), QStringLiteral("-1")},
        {QStringLiteral("retry_count"), QStringLiteral("0")},
        {QStringLiteral("sample_rate"), QStringLiteral("0.001")},
        {QStringLiteral("duration"), QStringLiteral("35")},
        {QStringLiteral("plugin_ver"), QStringLiteral("1.2.3.4|5.6.7.8")},
        {QStringLiteral("pid"), QStringLiteral("4242")},
        {QStringLiteral("browserid"), QStringLiteral("{b}")},
    };
    EXPECT_EQ(f, expected);
    ids.sessionId = QStringLiteral("s-9");
    EXPECT_EQ(reliabilityFields(true, QString(), QString(), QString(), QString(), 0, QString(), 200, 0,
                                QStringLiteral("1"), QStringLiteral("|"), ids)
                  .value(QStringLiteral("sessionid")),
              QLatin1String("s-9"));
}

} // namespace
