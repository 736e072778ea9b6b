/*
 * Runs VxWebviewTraceScope against the simulated host, which logs the trace calls made to it, and
 * checks what the scope sends when it ends. The table crosses the two constructors with success or
 * error and with the report-on-success flag; two further tests cover a missing trace and an error
 * type of zero. Each test clears the shared call log, lets the scope end in an inner block and
 * then reads the log, since the calls come from the scope's destruction.
 */
#include "hostapi/zaduzid.h"
#include "hostsim/testing_host.h"
#include "objectmodel/vxwebviewtracescope.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ScopeCase {
    const char *name;
    bool withStage;
    bool withError;
    bool reportOnSuccess;
    // Expected report after EndEvent; empty: none.
    const char *reportOp;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes when a case fails.
void PrintTo(const ScopeCase &c, std::ostream *os) { *os << c.name; }

class TraceScopeTable : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(TraceScopeTable, EndsTheEventThenReportsAsAsked)
{
    const ScopeCase c = GetParam();
    hostsim::clearWebviewTraceCalls();
    IVJSWebviewTrace *trace = zaduzid::GetWebviewTrace(QString());
    ASSERT_NE(trace, nullptr);
    {
        // The optional lets the row pick a constructor at run time while the scope still ends at
        // this block's closing brace, before the log is read.
        std::optional<VxWebviewTraceScope> scope;
        if (c.withStage)
            scope.emplace(trace, QStringLiteral("trace-7"), QStringLiteral("create_browser"),
                          c.reportOnSuccess);
        else
            scope.emplace(trace, QStringLiteral("trace-7"), c.reportOnSuccess);
        if (c.withError)
            scope->setError(2, QStringLiteral("no request context"));
        EXPECT_TRUE(hostsim::webviewTraceCalls().isEmpty()) << "nothing before the scope ends";
    }
    const auto calls = hostsim::webviewTraceCalls();
    // With a stage, the constructor's second argument becomes the event and its first the stage:
    // create_browser with trace-7. Without one, trace-7 itself is the event and the stage is
    // empty.
    const QString event = c.withStage ? QStringLiteral("create_browser") : QStringLiteral("trace-7");
    const QString stage = c.withStage ? QStringLiteral("trace-7") : QString();

    ASSERT_GE(calls.size(), 1);
    EXPECT_EQ(calls[0].op, QStringLiteral("EndEvent"));
    EXPECT_EQ(calls[0].event, event);
    EXPECT_EQ(calls[0].stage, stage);

    if (!c.reportOp) {
        EXPECT_EQ(calls.size(), 1);
        return;
    }
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].op, QString::fromLatin1(c.reportOp));
    EXPECT_EQ(calls[1].event, event);
    EXPECT_EQ(calls[1].stage, stage);
    // The whole map is compared, so a success report that also carried errorType or errorMsg would
    // fail.
    QVariantMap expected;
    if (c.withError) {
        expected.insert(QStringLiteral("status"), false);
        expected.insert(QStringLiteral("errorType"), 2);
        expected.insert(QStringLiteral("errorMsg"), QStringLiteral("no request context"));
    } else {
        expected.insert(QStringLiteral("status"), true);
    }
    EXPECT_EQ(calls[1].data, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceScopeTable,
    ::testing::Values(ScopeCase{"plain_success_reported", false, false, true, "ReportEvent"},
                      ScopeCase{"plain_success_silent", false, false, false, nullptr},
                      ScopeCase{"plain_error", false, true, false, "ReportEvent"},
                      ScopeCase{"plain_error_with_success_on", false, true, true, "ReportEvent"},
                      ScopeCase{"stage_success_reported", true, false, true, "ReportStageEvent"},
                      ScopeCase{"stage_success_silent", true, false, false, nullptr},
                      ScopeCase{"stage_error", true, true, false, "ReportStageEvent"},
                      ScopeCase{"stage_error_with_success_on", true, true, true, "ReportStageEvent"}),
    [](const ::testing::TestParamInfo<ScopeCase> &info) { return std::string(info.param.name); });

TEST(TraceScope, NullTraceReportsNothing)
{
    hostsim::setWebviewTracePresent(false);
    hostsim::clearWebviewTraceCalls();
    {
        VxWebviewTraceScope scope(zaduzid::GetWebviewTrace(QString()), QStringLiteral("t"), true);
        scope.setError(1, QStringLiteral("GetJSApiCefService() return nullptr"));
    }
    EXPECT_TRUE(hostsim::webviewTraceCalls().isEmpty());
    // The trace was asked for once, so the empty log above does not come from a skipped lookup.
    EXPECT_EQ(hostsim::webviewTraceNamesAsked(), QStringList{QString()});
}

TEST(TraceScope, ErrorTypeZeroIsAFailure)
{
    hostsim::clearWebviewTraceCalls();
    {
        // Success reporting is off, so the second call expected below has to come from setError:
        // having been called marks the failure, not a nonzero type.
        VxWebviewTraceScope scope(zaduzid::GetWebviewTrace(QString()), QStringLiteral("t"), false);
        scope.setError(0, QString());
    }
    const auto calls = hostsim::webviewTraceCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].data.value(QStringLiteral("status")), QVariant(false));
    EXPECT_EQ(calls[1].data.value(QStringLiteral("errorType")), QVariant(0));
}

} // namespace
