/*
 * Checks the module's entry points, both linked into the test and looked up in the built library,
 * together with the two mode helpers. InitCEFWebView is called repeatedly and must leave a single
 * run-info report, whatever result the host gave for it. Each test that counts reports expects one
 * in total, so it needs an unused flag and an empty report list when it starts. The last test runs
 * nm on the library and compares the names it defines with the two expected ones.
 */
#include "entry/module_entry.h"
#include "hostsim/testing.h"

#include <gtest/gtest.h>

#include <QLibrary>
#include <QProcess>
#include <QStringList>

#include <climits>

namespace {

using InitFn = void (*)();

void expectOneReport()
{
    const QStringList reports = hostsim::runInfoReports();
    // The assertion leaves the function on a wrong count, so first() is not called on an empty
    // list.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), QStringLiteral("vcefwebview"));
}

TEST(InitCEFWebView, ReportsOnceAfterAFailedReport)
{
    // A report that fails still uses up the single attempt: the second and third calls must not
    // try again.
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
    // Values 5 and 7 have the lowest bit set and still expect false, so a plain mask test would
    // fail here. Only 1 and 3 count for the first helper, only 2 and 3 for the second.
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

namespace {

// The library's dynamic symbol table, as `nm -D` lists what it defines.
QStringList definedDynamicSymbols(QString *error)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("--format=posix"), QStringLiteral(VCEF_MODULE_PATH)});
    // Covers an nm that cannot be started, runs longer than 30 seconds, crashes or returns an
    // error. The text built below contains at least a space, so the caller can take an empty error
    // as success.
    if (!nm.waitForFinished(30000) || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
        *error = nm.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(nm.readAllStandardError());
        return {};
    }
    QStringList names;
    const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // In the posix format the name comes first and the type letter second. The empty piece
        // after the last newline has no fields and is dropped here.
        if (fields.size() < 2)
            continue;
        // Absolute symbols are the linker's section bounds, not code of ours.
        if (fields.at(1) == QLatin1String("A"))
            continue;
        names << fields.at(0);
    }
    // List comparison depends on order, so the names are sorted to match the alphabetical list in
    // the test.
    names.sort();
    return names;
}

} // namespace

TEST(ModuleLibrary, ExportsExactlyTheTwoEntryPoints)
{
    QString error;
    const QStringList names = definedDynamicSymbols(&error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_EQ(names, (QStringList{QStringLiteral("CreateCEFWebView"), QStringLiteral("InitCEFWebView")}))
        << qPrintable(names.mid(0, 40).join(QLatin1Char('\n')));
}
