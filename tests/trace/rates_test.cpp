/*
 * Tests how a trace rate is chosen for an app id, or for an app id and the host of a URL. Settings
 * are stored through vtest, the vcefsettings getters are called, and the log shows how often a
 * setting was really read. A hit in an app list or a switch takes precedence over the general
 * rate, and a rate of 0 turns the trace off. The last test covers the step after that, from rate
 * to sample.
 */
#include "trace/vcefsettings.h"

#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

// Every kept value lives for the process and each test runs in its own, so
// a test sets its settings first and reads after.
namespace {

using namespace vcefsettings;

// Matches on part of a line, so the text must be long enough where one key begins another, as
// keyPostLoadUrlTraceRate1 begins keyPostLoadUrlTraceRate100.
int logCount(const QString &text) { return hostsim::findLog(text).size(); }

struct AppCase {
    const char *appId;
    int expected;
};

TEST(ReportRates, AppListsAreExactAndCaseSensitive)
{
    // The id "both" stands in the two lists and gets 1, because the list for 1 wins over the one
    // for 100. An id in neither list gets the general rate, here 0.
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate1"), QStringLiteral("one;both;;App.Case"));
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate100"), QStringLiteral("hundred;both"));
    vtest::setPluginSetting(QStringLiteral("PostLoadUrlTraceRate"), 0);
    hostsim::clearLog();
    // Entries are compared whole: "on" is only the start of "one", so it falls through to the
    // general rate.
    const AppCase cases[] = {
        {"one", 1}, {"both", 1}, {"hundred", 100}, {"App.Case", 1}, {"app.case", 0}, {"ONE", 0}, {"on", 0},
        {"other", 0},
    };
    for (const AppCase &c : cases)
        EXPECT_EQ(loadUrlTraceRateOf(QString::fromLatin1(c.appId)), c.expected) << c.appId;
    // Each list read and logged once, the default once.
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceAppRateList, key=keyPostLoadUrlTraceRate1, "
                                      "apps=one;both;;App.Case")),
              1);
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceAppRateList, key=keyPostLoadUrlTraceRate100")), 1);
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceRate::getReportRate, rate=0")), 1);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral(
        "getPostLoadUrlTraceAppReportRate, appId=hundred, regKey=keyPostLoadUrlTraceRate100, rate=100")));
    // A list that lacks the app id logs its answer as well, as rate 0.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral(
        "getPostLoadUrlTraceAppReportRate, appId=ONE, regKey=keyPostLoadUrlTraceRate1, rate=0")));
    // A later change of the settings is not seen.
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate1"), QStringLiteral("other"));
    EXPECT_EQ(loadUrlTraceRateOf(QStringLiteral("other")), 0);
    EXPECT_EQ(appReportRate(QLatin1String("unknownKey"), QStringLiteral("one")), 0);
}

TEST(ReportRates, EmptyAppIdReadsNoList)
{
    // The leading empty part would match an empty app id if the list were consulted. The 1000
    // below is the general rate instead, which has that value when its setting is missing.
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate1"), QStringLiteral(";x"));
    hostsim::clearLog();
    EXPECT_EQ(loadUrlTraceRateOf(QString()), 1000);
    EXPECT_EQ(appReportRate(kKeyPostLoadUrlTraceRate1, QString()), 0);
    EXPECT_EQ(appReportRate(QLatin1String(""), QStringLiteral("x")), 0);
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceAppRateList")), 0);
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceAppReportRate")), 0);
    EXPECT_TRUE(readAppRateList(QLatin1String("")).isEmpty());
    // The empty part stays in the list.
    EXPECT_EQ(readAppRateList(kKeyPostLoadUrlTraceRate1), (QStringList{QString(), QStringLiteral("x")}));
}

TEST(ReportRates, NoNumberTurnsTheTraceOff)
{
    // Text that is no number reads as 0, not as a missing setting, which would give 1000.
    vtest::setPluginSetting(QStringLiteral("PostLoadUrlTraceRate"), QStringLiteral("often"));
    EXPECT_EQ(loadUrlTraceRateOf(QStringLiteral("app")), 0);
}

struct SwitchCase {
    const char *name;
    const char *url;
    int success;
    int fail;
};

TEST(ReportRates, SwitchesByAppAndHost)
{
    // A switch key joins the rate name, the app id and the host with underscores. A URL without a
    // host leaves the last part empty, so about:blank finds UrlFailTraceRate1_app_ and gets fail
    // rate 1.
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_app_a.example"), true);
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate100_app_b.example"), QStringLiteral("yes"));
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_app_c.example"), QStringLiteral("false"));
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_app_d.example"), QStringLiteral("0"));
    vtest::setPluginSetting(QStringLiteral("UrlFailTraceRate100_app_a.example"), true);
    vtest::setPluginSetting(QStringLiteral("UrlFailTraceRate1_app_"), true);
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_APP_e.example"), true);
    vtest::setPluginSetting(QStringLiteral("LoadUrlTraceRate"), 100);
    // Logged as -1 but returned as 0, the fail rate of the rows without a matching switch.
    vtest::setPluginSetting(QStringLiteral("LoadUrlTraceFailRate"), -1);
    hostsim::clearLog();
    const SwitchCase cases[] = {
        {"switch on", "https://a.example/x?q=1", 1, 100},
        {"text counts as true", "https://b.example/", 100, 0},
        {"false text", "https://c.example/", 100, 0},
        {"zero text", "https://d.example/", 100, 0},
        {"user-info and port", "https://u:p@a.example:8443/", 1, 100},
        {"no host", "about:blank", 100, 1},
        {"other letter case of the app", "https://e.example/", 100, 0},
    };
    for (const SwitchCase &c : cases) {
        EXPECT_EQ(reliabilitySuccessRate(QStringLiteral("app"), QString::fromLatin1(c.url)), c.success) << c.name;
        EXPECT_EQ(reliabilityFailRate(QStringLiteral("app"), QString::fromLatin1(c.url)), c.fail) << c.name;
    }
    EXPECT_FALSE(isTraceRateKeySet(kUrlTraceRate1, QString(), QStringLiteral("https://a.example/")));
    EXPECT_FALSE(isTraceRateKeySet(QLatin1String(""), QStringLiteral("app"), QStringLiteral("https://a.example/")));
    // Both defaults read once, the success one even though a switch answered.
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceRate::getReportRate, rate=100")), 1);
    EXPECT_EQ(logCount(QStringLiteral("getPostLoadUrlTraceRate::getReportRate, rate=-1")), 1);
}

TEST(ReportRates, SwitchMapIsReadOnce)
{
    // This call fixes the switch map while it has no entry for a.example.
    EXPECT_EQ(reliabilitySuccessRate(QStringLiteral("app"), QStringLiteral("https://a.example/")), 1000);
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_app_a.example"), true);
    // Taken after the setting is stored, so that only the ten lookups are measured.
    const int before = hostsim::pluginsSettingsConstructions();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reliabilitySuccessRate(QStringLiteral("app"), QStringLiteral("https://a.example/")), 1000);
    EXPECT_EQ(hostsim::pluginsSettingsConstructions(), before);
}

TEST(ReportRates, SampleTable)
{
    // The text is one divided by the probability: 100 gives 0.01. The rates 0 and -1 end up as
    // 1000 like the odd value 7, so a sample can't express that the trace is off.
    const struct {
        int rate;
        const char *text;
        int probability;
    } cases[] = {{1, "1", 1}, {100, "0.01", 100}, {1000, "0.001", 1000}, {0, "0.001", 1000}, {7, "0.001", 1000},
                 {-1, "0.001", 1000}};
    for (const auto &c : cases) {
        const ReportSample s = sampleOf(c.rate);
        EXPECT_EQ(s.text, QLatin1String(c.text)) << c.rate;
        EXPECT_EQ(s.probability, c.probability) << c.rate;
    }
}

} // namespace
