// The load-trace event and the web-view trace events as the host receives
// them.
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Hand-filled records and scripted answers go into the view's private functions, and the tests
// read back what the simulated host received: posted events, log lines and trace calls. The field
// builder is checked alone first, then the posting around it, which adds the sample rate, writes
// the log line and decides whether to send. The remaining tests cover web states, whose answer
// from the host can come back as a containerStateFailed signal, and the performance and general
// events. Logs and call lists are shared by the simulation, so tests clear them just before the
// call they measure.
const QString kEvent = QStringLiteral("browser_cef_load_url_trace");

// A record as a fixed clock leaves it: load start at 10,000.
VCefLoadUrlTrace fixedRecord()
{
    VCefLoadUrlTrace r;
    r.createBrowserTime = 9000;
    r.browserCreatedTime = 9400;
    // The zero point for the other times: createBrowserTime 9000 becomes -1000 and loadedTime
    // 11000 becomes 1000.
    r.loadStartTime = 10000;
    r.renderViewReadyTime = 9900;
    // Equal to the load start on purpose: the field must read "0", which differs from the empty
    // text of a time that was never set.
    r.beforeBrowseTime = 10000;
    r.firstResourceRequestTime = 10050;
    r.resourceRequestCount = 7;
    r.lastResourceCompleteTime = 10800;
    // One less than the request count, so that swapping the two counters would be noticed.
    r.resourceCompleteCount = 6;
    r.mainFrameLoadedTime = 10900;
    r.loadedTime = 11000;
    r.httpCode = 200;
    r.isClone = true;
    r.loadingWith = QStringLiteral("onChangeLoading");
    r.loadedWith = QStringLiteral("onChangeLoaded");
    // Has every part that must be dropped: user info, query and fragment. Scheme, host, port and
    // path remain, and %3F must stay encoded, since a bare question mark would start a query.
    r.loadedUrl = QStringLiteral("https://u:p@h.example:8443/p%3Fx?t=SECRET#frag");
    r.ids.pid = 77;
    r.ids.browserId = QStringLiteral("{trace-1}");
    r.ids.cefBrowserId = 5;
    return r;
}

// A QHash has no order, so the order of the text form is fixed separately here. The list has 25
// keys, with sessionid among them.
const char *const kOrder[] = {
    "clone", "by_notify", "app_id", "loading_with", "loaded_with", "create_browser", "create_browsered",
    "on_before_browser", "change_loading", "before_resource_load", "before_resource_count", "render_view_ready",
    "redirect_url", "resource_loaded", "resource_count", "main_frame_loaded", "change_loaded", "total_time",
    "http_code", "host", "url", "pid", "browserid", "sessionid", "cefbrowserid",
};

TEST(LoadTraceReport, FieldTableInOrder)
{
    QHash<QString, QString> fields;
    QString text;
    VCefLoadUrlTrace r = fixedRecord();
    // fixedRecord() leaves the session id empty, which would drop its field; setting it makes all
    // 25 keys appear.
    r.ids.sessionId = QStringLiteral("s-1");
    vceftrace::loadUrlTraceFields(r, QStringLiteral("app"), fields, text);
    // Times are differences from the load start, for example 10050 - 10000 = 50 for
    // before_resource_load. The exception is total_time, which runs from the creation of the
    // browser: 11000 - 9000 = 2000.
    const QHash<QString, QString> expected{
        {"clone", "1"}, {"by_notify", "0"}, {"app_id", "app"}, {"loading_with", "onChangeLoading"},
        {"loaded_with", "onChangeLoaded"}, {"create_browser", "-1000"}, {"create_browsered", "-600"},
        {"on_before_browser", "0"}, {"change_loading", "0"}, {"before_resource_load", "50"},
        {"before_resource_count", "7"}, {"render_view_ready", "-100"}, {"redirect_url", ""},
        {"resource_loaded", "800"}, {"resource_count", "6"}, {"main_frame_loaded", "900"},
        {"change_loaded", "1000"}, {"total_time", "2000"}, {"http_code", "200"}, {"host", "h.example"},
        {"url", "https://h.example:8443/p%3Fx"}, {"pid", "77"}, {"browserid", "{trace-1}"}, {"sessionid", "s-1"},
        {"cefbrowserid", "5"},
    };
    EXPECT_EQ(fields, expected);
    // Each pair ends in a comma, the last one too, and an empty value still gives its key, as in
    // "redirect_url=,".
    QString ordered;
    for (const char *key : kOrder)
        ordered += QString::fromLatin1(key) + QLatin1Char('=') + expected.value(QString::fromLatin1(key)) + QLatin1Char(',');
    EXPECT_EQ(text, ordered);
}

TEST(LoadTraceReport, AbsoluteTimesWithoutLoadStartAndNoSession)
{
    VCefLoadUrlTrace r;
    r.createBrowserTime = 9000;
    QHash<QString, QString> fields;
    QString text;
    vceftrace::loadUrlTraceFields(r, QString(), fields, text);
    // With no load start there is nothing to subtract, so the raw clock value appears.
    EXPECT_EQ(fields.value(QStringLiteral("create_browser")), QLatin1String("9000"));
    // value() also returns an empty string for a missing key, so this check and the next accept an
    // absent field as well as an empty one.
    EXPECT_EQ(fields.value(QStringLiteral("change_loading")), QString());
    EXPECT_EQ(fields.value(QStringLiteral("total_time")), QString());
    EXPECT_FALSE(fields.contains(QStringLiteral("sessionid")));
    // The record's default for a browser that does not exist yet.
    EXPECT_EQ(fields.value(QStringLiteral("cefbrowserid")), QLatin1String("-1"));
}

class PostLoadUrlTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostsim::clearDcEvents();
        view = vtest::makeWebView();
        d = view->webViewPrivate();
    }
    std::unique_ptr<VxCefWebView> view;
    // Owned by the view, so valid only as long as view is.
    VxCefWebViewPrivate *d = nullptr;
};

TEST_F(PostLoadUrlTrace, PostsWithTheRateOfTheAppList)
{
    // The rate is part of the setting's name and the value lists the app id it applies to. The app
    // passed below matches, which gives probability 100 and a sample rate of 1/100 = 0.01.
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate100"), QStringLiteral("app"));
    hostsim::clearLog();
    d->postLoadUrlTrace(fixedRecord(), QStringLiteral("app"), QStringLiteral("b-1"));
    const auto events = hostsim::dcPostedEvents(kEvent);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].probability, 100);
    EXPECT_EQ(events[0].value1, 0u);
    EXPECT_EQ(events[0].value2, 0u);
    EXPECT_TRUE(events[0].flag);
    EXPECT_EQ(events[0].fields.value(QStringLiteral("sample_rate")), QLatin1String("0.01"));
    EXPECT_EQ(events[0].fields.value(QStringLiteral("b_session")), QLatin1String("b-1"));
    EXPECT_EQ(events[0].fields.size(), 26) << "24 without session id, sample rate and b_session";
    const auto lines = hostsim::findLog(QStringLiteral("postLoadUrlTrace, clone=1,"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].tag, QLatin1String("vcefwebview"));
    // The log line is the ordered field text with the sample rate appended; b_session goes only
    // into the event.
    EXPECT_TRUE(lines[0].message.endsWith(QLatin1String("cefbrowserid=5,sample_rate=0.01,")));
    EXPECT_FALSE(lines[0].message.contains(QLatin1String("b_session")));
    // The record's URL has this word in its query, so finding it in the log would mean the raw URL
    // was written.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SECRET")));
}

TEST_F(PostLoadUrlTrace, RateZeroIsLoggedAndNotSent)
{
    // This setting holds the rate itself instead of a list of apps. Zero turns sending off, but
    // the fields are still logged, with the reason in front.
    vtest::setPluginSetting(QStringLiteral("PostLoadUrlTraceRate"), 0);
    hostsim::clearLog();
    d->postLoadUrlTrace(fixedRecord(), QStringLiteral("app"), QString());
    EXPECT_EQ(hostsim::dcPostedCount(), 0);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("postLoadUrlTrace,  not report rate=0, clone=1,")).size(), 1);
}

TEST_F(PostLoadUrlTrace, NothingWithoutAPolishedClient)
{
    // Two separate conditions are tried in turn: a client that is present but not polished, then
    // no client at all. Each call logs once, hence two lines and no event.
    hostsim::setDcInfoPolished(false);
    hostsim::clearLog();
    d->postLoadUrlTrace(fixedRecord(), QStringLiteral("app"), QString());
    hostsim::setDcInfoPresent(false);
    d->postLoadUrlTrace(fixedRecord(), QStringLiteral("app"), QString());
    EXPECT_EQ(hostsim::dcPostedCount(), 0);
    // The log line still says what would have gone.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("postLoadUrlTrace, clone=1")).size(), 2);
}

TEST_F(PostLoadUrlTrace, DefaultRateSendsAtOneInAThousand)
{
    d->postLoadUrlTrace(fixedRecord(), QString(), QString());
    const auto events = hostsim::dcPostedEvents(kEvent);
    ASSERT_EQ(events.size(), 1);
    // No rate is set in this test, so the default of 1000 applies, and 1/1000 is written as 0.001.
    EXPECT_EQ(events[0].probability, 1000);
    EXPECT_EQ(events[0].fields.value(QStringLiteral("sample_rate")), QLatin1String("0.001"));
    // An empty b_session is still sent as a field, unlike an empty session id. contains() is
    // needed because value() could not tell the two apart.
    EXPECT_TRUE(events[0].fields.contains(QStringLiteral("b_session")));
}

// answer is what the host returns to the query. The three numbers are compared only when emitted
// is true and are fillers otherwise.
struct StateCase {
    const char *name;
    QVariantMap answer;
    bool emitted;
    int webState, eventType, errorType;
};

TEST(WebStateEvent, AnswerTable)
{
    // An empty answer and the states 6 and 7 stay silent, even with an error type beside them.
    // Other answers are signalled, with 0 for a missing event or error type. Text that is no
    // number converts to state 0 and is signalled too.
    const StateCase cases[] = {
        {"no answer", {}, false, 0, 0, 0},
        {"state 6", {{"webState", 6}, {"errorType", 1}}, false, 0, 0, 0},
        {"state 7", {{"webState", 7}}, false, 0, 0, 0},
        {"state 3 alone", {{"webState", 3}}, true, 3, 0, 0},
        {"all three", {{"webState", 2}, {"eventType", 4}, {"errorType", 5}}, true, 2, 4, 5},
        {"state as text", {{"webState", QStringLiteral("broken")}}, true, 0, 0, 0},
    };
    for (const StateCase &c : cases) {
        auto view = vtest::makeWebView();
        view->setAppId(QStringLiteral("own"));
        QSignalSpy spy(view.get(), &VxCefWebView::containerStateFailed);
        hostsim::setWebviewTraceAnswer(c.answer);
        // The view of the previous case reports its own end when it is destroyed, so the list must
        // be emptied for the exact count of 1 below.
        hostsim::clearWebviewTraceCalls();
        view->webViewPrivate()->postWebStateEvent(QStringLiteral("OnBrowserException"),
                                                  {{QStringLiteral("exception_code"), 9}});
        const auto calls = hostsim::webviewTraceCalls();
        ASSERT_EQ(calls.size(), 1) << c.name;
        EXPECT_EQ(calls[0].op, QLatin1String("QueryEvent")) << c.name;
        EXPECT_EQ(calls[0].traceId, view->webViewPrivate()->loadUrlTrace()->ids.browserId) << c.name;
        // The view's app id is merged with the caller's extras. The outer parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        EXPECT_EQ(calls[0].data, (QVariantMap{{QStringLiteral("app_id"), QStringLiteral("own")},
                                              {QStringLiteral("exception_code"), 9}}))
            << c.name;
        // The indexing below needs this entry. A failed ASSERT ends the whole table, not just this
        // case.
        ASSERT_EQ(spy.size(), c.emitted ? 1 : 0) << c.name;
        if (c.emitted) {
            EXPECT_EQ(spy[0][0].toInt(), c.webState) << c.name;
            EXPECT_EQ(spy[0][1].toInt(), c.eventType) << c.name;
            EXPECT_EQ(spy[0][2].toInt(), c.errorType) << c.name;
        }
    }
}

TEST(WebStateEvent, ExtraAppIdReplacesAndNoTraceMeansNothing)
{
    auto view = vtest::makeWebView();
    view->setAppId(QStringLiteral("own"));
    hostsim::setWebviewTraceAnswer({{QStringLiteral("webState"), 3}});
    hostsim::clearWebviewTraceCalls();
    // On a key clash the caller's extra wins over the view's own app id.
    view->webViewPrivate()->postWebStateEvent(QStringLiteral("InitBrowser"),
                                              {{QStringLiteral("app_id"), QStringLiteral("theirs")}});
    ASSERT_EQ(hostsim::webviewTraceCalls().size(), 1);
    EXPECT_EQ(hostsim::webviewTraceCalls()[0].data.value(QStringLiteral("app_id")), QLatin1String("theirs"));

    // The scripted answer with state 3 stays in place, so a signal would follow if the query were
    // still made. Both the web-state and the performance path must stay silent.
    hostsim::setWebviewTracePresent(false);
    QSignalSpy spy(view.get(), &VxCefWebView::containerStateFailed);
    hostsim::clearWebviewTraceCalls();
    view->webViewPrivate()->postWebStateEvent(QStringLiteral("InitBrowser"), {});
    view->webViewPrivate()->postPerfTrace(QStringLiteral("CreateBrowserFailed"), {});
    EXPECT_TRUE(hostsim::webviewTraceCalls().isEmpty());
    EXPECT_EQ(spy.size(), 0);
}

// The end of the view is reported like any web state, and a failed state
// is signalled; a receiver may still call the view while it goes.
TEST(WebStateEvent, DestroyedViewIsReportedAndItsFailedStateSignalled)
{
    auto view = vtest::makeWebView();
    // Taken beforehand because view.get() is already null while reset() runs the destructor; the
    // slot needs a pointer that still works then.
    IVxWebView *web = view.get();
    hostsim::setWebviewTraceAnswer({{QStringLiteral("webState"), 3}, {QStringLiteral("errorType"), 2}});
    QList<QList<int>> emitted;
    QObject::connect(view.get(), &VxCefWebView::containerStateFailed, [&](int state, int event, int error) {
        emitted << QList<int>{state, event, error};
        // Called from inside the destructor: the navigation must not create a browser, and the
        // getters must still answer with empty state.
        web->navigate(QStringLiteral("https://after.example/"));
        EXPECT_FALSE(web->isBrowserCreated());
        EXPECT_TRUE(web->getTitle().isEmpty());
    });
    hostsim::clearWebviewTraceCalls();
    view.reset();
    // Reset only after the view is gone, since the destructor's query needs the failing answer.
    hostsim::setWebviewTraceAnswer({});
    // Exactly one signal, and the event type missing from the answer arrives as 0.
    EXPECT_EQ(emitted, (QList<QList<int>>{{3, 0, 2}}));
    const auto calls = hostsim::webviewTraceCalls();
    // Only the first call is checked, so further calls during destruction are allowed.
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls[0].event, QLatin1String("WebviewDestroyed"));
}

TEST(PerfTrace, SixFieldsAndExtras)
{
    auto view = vtest::makeWebView();
    view->setAppId(QStringLiteral("own"));
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setParentClassName(QStringLiteral("HostPane"));
    // Too large for 32 bits, so a narrowing on the way to the text form would change the digits.
    d->setCefPerfBaseTime(123456789012LL);
    hostsim::clearWebviewTraceCalls();
    d->postPerfTrace(QStringLiteral("BrowserProcessFailed"), {{QStringLiteral("extra"), 5}});
    const auto calls = hostsim::webviewTraceCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].op, QLatin1String("ReportPerf"));
    EXPECT_EQ(calls[0].event, QLatin1String("BrowserProcessFailed"));
    // Five fields from the view and its record, plus the caller's extra. perf_id is the same trace
    // id that web-state queries use, and the initialised flag is the text "0".
    const QVariantMap expected{
        {QStringLiteral("app_id"), QStringLiteral("own")},
        {QStringLiteral("perf_id"), d->loadUrlTrace()->ids.browserId},
        {QStringLiteral("container_name"), QStringLiteral("HostPane")},
        {QStringLiteral("cefPerfBaseTime"), QStringLiteral("123456789012")},
        {QStringLiteral("is_webview_initialized"), QStringLiteral("0")},
        {QStringLiteral("extra"), 5},
    };
    EXPECT_EQ(calls[0].data, expected) << "no sample before one is set";
    // QVariant equality can accept values that convert into each other, so the type is checked on
    // its own: extras must not be turned into text.
    EXPECT_EQ(calls[0].data.value(QStringLiteral("extra")).userType(), int(QMetaType::Int));
}

TEST(DcGeneralEvent, PostedThroughTheApplicationAtProbabilityOne)
{
    auto view = vtest::makeWebView();
    hostsim::clearDcEvents();
    hostsim::setDcInfoPolished(false);  // not asked on this path
    const QHash<QString, QString> fields{{QStringLiteral("errorcode"), QStringLiteral("87")}};
    view->webViewPrivate()->postDcGeneralEvent(QStringLiteral("zaduzid_createbrowser_setparent"), fields);
    auto events = hostsim::dcPostedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].fields, fields);
    // No sampling on this path: the event goes out with probability 1 and its fields unchanged,
    // with no sample rate added.
    EXPECT_EQ(events[0].probability, 1);
    EXPECT_TRUE(events[0].kept);
    EXPECT_TRUE(events[0].flag);
    // The application's client has its own switch, apart from the one used in the load-trace
    // tests. Without it the second event is dropped and the count stays at 1.
    hostsim::setAppDcInfoPresent(false);
    view->webViewPrivate()->postDcGeneralEvent(QStringLiteral("x"), fields);
    EXPECT_EQ(hostsim::dcPostedCount(), 1);
}

} // namespace
