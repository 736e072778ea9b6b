/*
 * Tests how stored settings become rates and switches. A rate is corrected to 0, 1, 100 or 1000
 * and a missing one becomes 1000, while a missing switch counts as on. The named getters keep
 * their first answer, so a value must be stored before the first call to count.
 */
#include "trace/vcefsettings.h"

#include "hostsim/testing.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

namespace {

const QString kRateKey = QStringLiteral("PostLoadUrlTraceRate");

struct RateCase {
    QVariant stored;
    int raw;      // as logged
    int expected; // after correction
};

// getReportRate reads on every call, so one process can walk the table.
TEST(VcefSettings, ReportRateCorrectionTable)
{
    // Negative numbers become 0, the values 0, 1, 100 and 1000 stay, and other positive ones
    // become 1000: -5 gives 0 and 50 gives 1000. Text is converted first, so "abc" counts as 0.
    const RateCase cases[] = {
        {50, 50, 1000},    {-5, -5, 0},       {0, 0, 0},         {1, 1, 1},
        {100, 100, 100},   {1000, 1000, 1000}, {2, 2, 1000},     {999, 999, 1000},
        {2000, 2000, 1000}, {QStringLiteral("abc"), 0, 0},      {QStringLiteral("100"), 100, 100},
    };
    for (const RateCase &c : cases) {
        vtest::setPluginSetting(kRateKey, c.stored);
        // rate=1 is also the start of rate=100, so a line left from an earlier row could satisfy
        // the check below.
        hostsim::clearLog();
        EXPECT_EQ(vcefsettings::getReportRate(kRateKey), c.expected) << c.stored.toString().toStdString();
        EXPECT_TRUE(hostsim::logContains(
            QStringLiteral("getPostLoadUrlTraceRate::getReportRate, rate=%1").arg(c.raw)))
            << c.stored.toString().toStdString();
    }
}

TEST(VcefSettings, MissingRateKeyGivesDefault)
{
    EXPECT_EQ(vcefsettings::getReportRate(kRateKey), 1000);
    EXPECT_EQ(vcefsettings::postLoadUrlTraceRate(), 1000);
    EXPECT_EQ(vcefsettings::loadUrlTraceRate(), 1000);
    EXPECT_EQ(vcefsettings::loadUrlTraceFailRate(), 1000);
}

TEST(VcefSettings, PostLoadUrlTraceRateIsReadOnce)
{
    vtest::setPluginSetting(kRateKey, 100);
    hostsim::clearLog();
    EXPECT_EQ(vcefsettings::postLoadUrlTraceRate(), 100);
    vtest::setPluginSetting(kRateKey, 1);
    EXPECT_EQ(vcefsettings::postLoadUrlTraceRate(), 100);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("getPostLoadUrlTraceRate::getReportRate")).size(), 1);
}

TEST(VcefSettings, PostLoadUrlTraceRateNegativeTurnsReportOff)
{
    vtest::setPluginSetting(kRateKey, -5);
    EXPECT_EQ(vcefsettings::postLoadUrlTraceRate(), 0);
}

TEST(VcefSettings, ReliabilityRatesUseTheirOwnKeys)
{
    vtest::setPluginSetting(QStringLiteral("LoadUrlTraceRate"), 1);
    // 50 is corrected to 1000. PostLoadUrlTraceRate is unset and gives 1000 by default, untouched
    // by the key LoadUrlTraceRate that its name contains.
    vtest::setPluginSetting(QStringLiteral("LoadUrlTraceFailRate"), 50);
    EXPECT_EQ(vcefsettings::loadUrlTraceRate(), 1);
    EXPECT_EQ(vcefsettings::loadUrlTraceFailRate(), 1000);
    EXPECT_EQ(vcefsettings::postLoadUrlTraceRate(), 1000);
}

TEST(VcefSettings, SwitchesDefaultTrue)
{
    EXPECT_TRUE(vcefsettings::isAsyncSetWindowPos());
    EXPECT_TRUE(vcefsettings::isOsrEnable());
    EXPECT_TRUE(vcefsettings::isQOsrWidgetEnable());
}

TEST(VcefSettings, SwitchesReadFalseAndKeepTheFirstValue)
{
    // False may be stored as a bool, as text or as the number 0.
    vtest::setPluginSetting(QStringLiteral("AsyncSetWindowPos"), false);
    vtest::setPluginSetting(QStringLiteral("OsrEnable"), QStringLiteral("false"));
    vtest::setPluginSetting(QStringLiteral("isQOsrWidgetEnable"), 0);
    EXPECT_FALSE(vcefsettings::isAsyncSetWindowPos());
    EXPECT_FALSE(vcefsettings::isOsrEnable());
    EXPECT_FALSE(vcefsettings::isQOsrWidgetEnable());

    // A change after the first read takes effect only at the next start.
    vtest::setPluginSetting(QStringLiteral("AsyncSetWindowPos"), true);
    vtest::setPluginSetting(QStringLiteral("OsrEnable"), true);
    EXPECT_FALSE(vcefsettings::isAsyncSetWindowPos());
    EXPECT_FALSE(vcefsettings::isOsrEnable());
    // readBool goes to the settings again and sees the new value; with false as the fallback, true
    // can only come from there.
    EXPECT_TRUE(vcefsettings::readBool(QStringLiteral("OsrEnable"), false));
}

} // namespace
