#include "entry/module_entry.h"
#include "hostsim/testing.h"

#include <gtest/gtest.h>

#include <QLibrary>

#include <climits>

namespace {

using InitFn = void (*)();

void expectOneReport()
{
    const QStringList reports = hostsim::runInfoReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), QStringLiteral("vcefwebview"));
}

TEST(InitCEFWebView, ReportsOnceAfterAFailedReport)
{
    hostsim::setRunInfoResult(false);
    InitCEFWebView();
    InitCEFWebView();
    InitCEFWebView();
    expectOneReport();
}

TEST(InitCEFWebView, ReportsOnceAfterASuccessfulReport)
{
    hostsim::setRunInfoResult(true);
    InitCEFWebView();
    InitCEFWebView();
    InitCEFWebView();
    expectOneReport();
}

TEST(ModuleLibrary, LoadsByPathAndExportsBothFunctionsByName)
{
    QLibrary module(QStringLiteral(VCEF_MODULE_PATH));
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    auto init = reinterpret_cast<InitFn>(module.resolve("InitCEFWebView"));
    ASSERT_NE(init, nullptr);
    EXPECT_NE(module.resolve("CreateCEFWebView"), nullptr);

    // The loaded module is the one this test links: one flag, one report.
    init();
    InitCEFWebView();
    init();
    expectOneReport();
}

struct ModeRow {
    int32_t mode;
    bool bit1;
    bool bit2;
};

class ModeTests : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ModeTests, CompareTheWholeValue)
{
    const ModeRow r = GetParam();
    EXPECT_EQ(hasModeBit1(r.mode), r.bit1);
    EXPECT_EQ(hasModeBit2(r.mode), r.bit2);
}

INSTANTIATE_TEST_SUITE_P(Values, ModeTests,
                         ::testing::Values(ModeRow{-1, false, false}, ModeRow{0, false, false},
                                           ModeRow{1, true, false}, ModeRow{2, false, true},
                                           ModeRow{3, true, true}, ModeRow{4, false, false},
                                           ModeRow{5, false, false}, ModeRow{7, false, false},
                                           ModeRow{INT_MIN, false, false}));

} // namespace
