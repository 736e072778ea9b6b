/*
 * Checks the record that follows one URL load from browser creation to the final report. Tests
 * feed stages to update() together with a value map and an Env of callbacks, then read the
 * record's fields, the log and what reached the callbacks. FakeView supplies that Env with a
 * predictable clock, so expected times follow from the number of updates made. A report goes out
 * once the loaded URL's host matches the requested or redirected one, and from then on updates
 * leave the record unchanged. The remaining tests cover the exported maps, the number formatting
 * and the field order in memory.
 */
#include "trace/vcefloadurltrace.h"

#include "hostsim/testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace {

using Trace = VCefLoadUrlTrace;

// A web view's side of the updates: a clock that ticks by 10 per stage and
// recorders for both hand-offs.
struct FakeView {
    // Advanced before it is returned, so the first update reads 1010 and the fifth 1050. Adding an
    // update to a test shifts the times expected after it.
    int64_t clock = 1000;
    // Unset stands for a missing script core, a case of its own beside true and false. The same
    // goes for coldBoot.
    std::optional<bool> cefLoaded;
    std::optional<bool> coldBoot;
    std::optional<int32_t> browserId;
    // Copied into the Env when env() is called, so a test has to change it before that.
    bool holdsProxy = true;
    // Copies of what was handed over at the moment of the report, independent of later changes to
    // the record.
    struct Post {
        QString appId;
        QString session;
        QString loadedUrl;
    };
    std::vector<Post> posts;
    int handOffs = 0;

    // The callbacks capture this, so the view has to outlive the Env. Tests build a new Env for
    // each update, yet the clock and the recorders carry on because they live in the view.
    Trace::Env env()
    {
        Trace::Env e;
        e.now = [this] { return clock += 10; };
        e.isCefLoaded = [this] { return cefLoaded; };
        e.isColdBoot = [this] { return coldBoot; };
        e.engineBrowserId = [this] { return browserId; };
        e.appId = QStringLiteral("app.one");
        e.holdsProxy = holdsProxy;
        e.postReport = [this](const Trace &r, const QString &appId, const QString &session) {
            posts.push_back({appId, session, r.loadedUrl});
        };
        e.handToHost = [this](Trace &) { ++handOffs; };
        return e;
    }
};

// insert replaces, so if a key is listed twice the later value counts.
QVariantMap values(std::initializer_list<std::pair<QString, QVariant>> list)
{
    QVariantMap map;
    for (const auto &kv : list)
        map.insert(kv.first, kv.second);
    return map;
}

// Builds the text an update is expected to log. With an empty detail it ends in a comma and a
// space, as the tests for stages without details expect.
QString updateLine(const QString &stage, const QString &detail)
{
    return QStringLiteral("VxCefWebViewPrivate::updateLoadUrlTrace, %1, %2").arg(stage, detail);
}

// State before any update: engine browser id -1, no app or session id, and zero for times,
// counters and flags.
TEST(LoadUrlTrace, FreshRecord)
{
    hostsim::clearLog();
    Trace a;
    // A second record is there only to show that the generated browserId differs between records.
    Trace b;
    EXPECT_EQ(a.ids.cefBrowserId, -1);
    EXPECT_TRUE(a.ids.appId.isEmpty());
    EXPECT_TRUE(a.ids.sessionId.isEmpty());
    EXPECT_EQ(a.ids.pid, uint64_t(QCoreApplication::applicationPid()));
    // A UUID in braces: 32 digits, 4 hyphens and 2 braces make 38.
    EXPECT_EQ(a.ids.browserId.size(), 38);
    EXPECT_TRUE(a.ids.browserId.startsWith(QLatin1Char('{')));
    EXPECT_TRUE(a.ids.browserId.endsWith(QLatin1Char('}')));
    EXPECT_NE(a.ids.browserId, b.ids.browserId);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("Set trace browserId: %1").arg(a.ids.browserId)));

    // Zero means that a time has not been recorded, which the span and report helpers tested below
    // rely on.
    EXPECT_EQ(a.createBrowserTime + a.browserCreatedTime + a.loadStartTime + a.renderViewReadyTime +
                  a.loadedTime + a.mainFrameLoadedTime + a.beforeBrowseTime + a.redirectTime +
                  a.firstResourceRequestTime + a.lastResourceCompleteTime,
              0);
    EXPECT_EQ(a.reserved[0] | a.reserved[1] | a.reserved[2], 0);
    EXPECT_FALSE(a.isClone || a.loadingSeen || a.reported || a.byNotify || a.loadCefDll || a.coldBoot);
    EXPECT_EQ(a.httpCode, 0);
    EXPECT_TRUE(a.extraInfo.isEmpty());
}

TEST(LoadUrlTrace, StageNames)
{
    // A few pairs, both ends and the names as a whole; the table itself is
    // the module's.
    const struct {
        int stage;
        const char *name;
    } pairs[] = {{Trace::CreateBrowser, "CreateBrowser"},
                 {Trace::OnLoadingStateChangeLoaded, "OnLoadingStateChangeLoaded"},
                 {Trace::OnBeforeBrowserRedirectUrl, "OnBeforeBrowserRedirectUrl"},
                 {Trace::OnCloneWebView, "OnCloneWebView"},
                 {Trace::OnLoadError, "OnLoadError"}};
    for (const auto &p : pairs)
        EXPECT_EQ(traceStageName(p.stage), QLatin1String(p.name)) << p.stage;
    // Pins the last stage, so that the loop below covers the range up to 15 and 16 is the first
    // number without a name.
    EXPECT_EQ(int(Trace::OnLoadError), 15);
    QStringList seen;
    for (int i = Trace::CreateBrowser; i <= Trace::OnLoadError; ++i) {
        const QString name = traceStageName(i);
        EXPECT_FALSE(name.isEmpty()) << i;
        // traceStageName falls back to the number for a stage it does not know. A name equal to
        // the number therefore means that a table entry is missing.
        EXPECT_NE(name, QString::number(i)) << "stage " << i << " has no name";
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen << name;
    }
    EXPECT_EQ(traceStageName(16), QLatin1String("16"));
    EXPECT_EQ(traceStageName(-1), QLatin1String("-1"));

    const char *const keys[] = {"pid", "browserid", "appid", "sessionid", "cefbrowserid"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(traceIdKeyName(i), QLatin1String(keys[i]));
    // One past the last key: the same fallback to the number as for stages.
    EXPECT_EQ(traceIdKeyName(5), QLatin1String("5"));
}

TEST(LoadUrlTrace, LoadStartTable)
{
    struct Case {
        std::vector<int> stages;
        int64_t loadStart; // clock ticks 1010, 1020, ...
        const char *with;
    };
    // onChangeLoading takes precedence. Its first occurrence sets the time even if another stage
    // already did: in the first case 1010 from OnBeforeBrowser gives way to 1020. A second one
    // changes nothing, so the last case stays at 1020 although a further update follows at 1030.
    // OnLoadStart and OnBeforeBrowser fill the time only while it is empty.
    const Case cases[] = {
        {{Trace::OnBeforeBrowser, Trace::OnLoadingStateChangeLoading}, 1020, "onChangeLoading"},
        {{Trace::OnLoadingStateChangeLoading, Trace::OnLoadingStateChangeLoading}, 1010, "onChangeLoading"},
        {{Trace::OnLoadStart, Trace::OnBeforeBrowser}, 1010, "onLoadStart"},
        {{Trace::OnBeforeBrowser, Trace::OnLoadStart}, 1010, "onBeforeBrowser"},
        {{Trace::OnLoadingStateChangeLoading, Trace::OnBeforeBrowser, Trace::OnLoadStart}, 1010,
         "onChangeLoading"},
        {{Trace::OnLoadStart, Trace::OnLoadingStateChangeLoading, Trace::OnLoadingStateChangeLoading},
         1020, "onChangeLoading"},
    };
    for (const Case &c : cases) {
        FakeView view;
        Trace t;
        // Each update gets a new Env but shares the view's clock, which gives the ticks 1010, 1020
        // and 1030 for a case with three stages.
        for (int stage : c.stages)
            t.update(stage, {}, view.env());
        EXPECT_EQ(t.loadStartTime, c.loadStart) << c.with;
        EXPECT_EQ(t.loadingWith, QLatin1String(c.with));
    }
}

// The two stages treat repeats differently: OnBeforeBrowser keeps its first time, the redirect
// stage its last. Both keep the last URL that was given.
TEST(LoadUrlTrace, BeforeBrowseKeepsFirstTimeAndLastUrl)
{
    FakeView view;
    Trace t;
    t.update(Trace::OnBeforeBrowser, values({{"url", "https://a.example/1"}}), view.env());
    t.update(Trace::OnBeforeBrowser, values({{"url", "https://a.example/2"}}), view.env());
    // An update without a url must leave the stored URL alone instead of clearing it.
    t.update(Trace::OnBeforeBrowser, {}, view.env());
    EXPECT_EQ(t.beforeBrowseTime, 1010);
    EXPECT_EQ(t.beforeLoadUrl, QLatin1String("https://a.example/2"));

    t.update(Trace::OnBeforeBrowserRedirectUrl, values({{"url", "https://b.example/"}}), view.env());
    t.update(Trace::OnBeforeBrowserRedirectUrl, {}, view.env());
    // The redirects are the fourth and fifth updates, at 1040 and 1050, and the later time stays.
    EXPECT_EQ(t.redirectTime, 1050);
    EXPECT_EQ(t.redirectUrl, QLatin1String("https://b.example/"));
}

TEST(LoadUrlTrace, ResourceCountsAreNotLogged)
{
    FakeView view;
    Trace t;
    hostsim::clearLog();
    for (int i = 0; i < 3; ++i)
        t.update(Trace::OnBeforeResourceLoad, {}, view.env());
    for (int i = 0; i < 2; ++i)
        t.update(Trace::OnResourceLoadComplete, {}, view.env());
    // Requests came at 1010, 1020 and 1030, completions at 1040 and 1050. The first request time
    // and the last completion time are kept, so the two span the whole resource phase.
    EXPECT_EQ(t.resourceRequestCount, 3);
    EXPECT_EQ(t.firstResourceRequestTime, 1010);
    EXPECT_EQ(t.resourceCompleteCount, 2);
    EXPECT_EQ(t.lastResourceCompleteTime, 1050);
    // The resource stages leave no update line in the log, unlike the stages tested further down.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("updateLoadUrlTrace")).isEmpty());
}

// Three rounds over the same record: script core missing, then present with notify set, then flags
// turned off again.
TEST(LoadUrlTrace, CreationStagesAndScriptCore)
{
    FakeView view;
    Trace t;
    t.update(Trace::CreateBrowser, {}, view.env());
    t.update(Trace::LoadCefDll, {}, view.env());
    t.update(Trace::AppStart, {}, view.env());
    EXPECT_EQ(t.createBrowserTime, 1010);
    EXPECT_FALSE(t.byNotify);
    // loadCefDll is the inverse of isCefLoaded: it turns true when the core answers that the
    // engine is not loaded yet. An unset answer counts as false, not as "not loaded".
    EXPECT_FALSE(t.loadCefDll); // no script core
    EXPECT_FALSE(t.coldBoot);

    view.cefLoaded = false;
    view.coldBoot = true;
    t.update(Trace::CreateBrowser, values({{"notify", true}}), view.env());
    t.update(Trace::LoadCefDll, values({{"notify", true}}), view.env());
    t.update(Trace::AppStart, values({{"notify", true}}), view.env());
    // Fourth update, so 1040: a repeated CreateBrowser overwrites the earlier 1010, where
    // OnBeforeBrowser would keep its first time.
    EXPECT_EQ(t.createBrowserTime, 1040);
    EXPECT_TRUE(t.byNotify);
    EXPECT_TRUE(t.loadCefDll);
    EXPECT_TRUE(t.coldBoot);

    view.cefLoaded = true;
    // Here the answer is true, so the flag goes back to false, and notify=false clears byNotify.
    // Both follow the latest update and do not stick once set.
    t.update(Trace::LoadCefDll, values({{"notify", false}}), view.env());
    EXPECT_FALSE(t.loadCefDll);
    EXPECT_FALSE(t.byNotify);
    // An env with no functions at all means: no script core.
    t.update(Trace::AppStart, {}, Trace::Env());
    EXPECT_FALSE(t.coldBoot);
}

// The stage can arrive before the engine knows its browser id. The time is recorded anyway and the
// id stays -1 until a later update finds one.
TEST(LoadUrlTrace, EngineBrowserId)
{
    FakeView view;
    Trace t;
    t.update(Trace::OnCreateBrowser, {}, view.env());
    EXPECT_EQ(t.ids.cefBrowserId, -1);
    EXPECT_EQ(t.browserCreatedTime, 1010);
    view.browserId = 7;
    t.update(Trace::OnCreateBrowser, {}, view.env());
    EXPECT_EQ(t.ids.cefBrowserId, 7);
    EXPECT_EQ(t.getTraceIds().value(QStringLiteral("cefbrowserid")).toString(), QLatin1String("7"));
}

TEST(LoadUrlTrace, CloneAndUnknownStageLogs)
{
    FakeView view;
    Trace t;
    hostsim::clearLog();
    t.update(Trace::OnCloneWebView, values({{"clone", true}}), view.env());
    EXPECT_TRUE(t.isClone);
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnCloneWebView"), QStringLiteral("clone=1"))));
    // A missing clone value counts as false and resets the flag set before.
    t.update(Trace::OnCloneWebView, {}, view.env());
    EXPECT_FALSE(t.isClone);
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnCloneWebView"), QStringLiteral("clone=0"))));

    hostsim::clearLog();
    // 16 lies past the last stage. The update is logged under its number with no detail, and the
    // url passed along must not end up in the record.
    t.update(16, values({{"url", "https://x.example/"}}), view.env());
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("16"), QString())));
    EXPECT_EQ(t.beforeLoadUrl, QString());
    EXPECT_EQ(t.loadStartTime, 0);
}

// Three stages carry a URL with a query or fragment, and each log line must stop before it. The
// exact lines are checked as well as the absence of the marker word, so an update that logged
// nothing would fail too.
TEST(LoadUrlTrace, LoggedUrlsLoseQueryAndFragment)
{
    FakeView view;
    Trace t;
    hostsim::clearLog();
    t.update(Trace::OnBeforeBrowser, values({{"url", "https://a.example/login?code=SECRET"}}), view.env());
    t.update(Trace::OnBeforeBrowserRedirectUrl, values({{"url", "https://b.example/cb#token=SECRET"}}),
             view.env());
    t.update(Trace::OnMainFrameLoadFinished,
             values({{"mainFrameLoadedUrl", "https://b.example/home?sid=SECRET"}, {"httpCode", 200}}),
             view.env());
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnBeforeBrowser"),
                                                QStringLiteral("url=https://a.example/login"))));
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnBeforeBrowserRedirectUrl"),
                                                QStringLiteral("redirectUrl=https://b.example/cb"))));
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnMainFrameLoadFinished"),
                                                QStringLiteral("mainFrameLoadedUrl=https://b.example/home"))));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SECRET")));
    // The record itself keeps the whole URLs.
    EXPECT_EQ(t.loadedUrl, QLatin1String("https://b.example/home?sid=SECRET"));
    EXPECT_EQ(t.httpCode, 200);

    // Without a report function the record is still marked reported, and
    // nothing it holds reaches the log.
    hostsim::clearLog();
    // The lambda is called on the spot to build an Env with an app id and no callbacks. The host
    // check passes because the loaded URL and the redirect are both on b.example, so this update
    // reaches the reporting step.
    t.update(Trace::OnLoadingStateChangeLoaded, {}, [] {
        Trace::Env e;
        e.appId = QStringLiteral("app.two");
        return e;
    }());
    EXPECT_TRUE(t.reported);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SECRET")));
}

// Follows one record through a refused report, a successful one and the frozen state after it.
TEST(LoadUrlTrace, FailedHostCheckThenReportOnce)
{
    FakeView view;
    Trace t;
    t.ids.sessionId = QStringLiteral("s-1");
    hostsim::clearLog();
    // No main frame URL is known yet, so the host check fails and nothing is posted. The time and
    // the source of the load are still recorded, and the record stays open for another attempt.
    t.update(Trace::OnLoadingStateChangeLoaded, {}, view.env());
    EXPECT_FALSE(t.reported);
    EXPECT_TRUE(view.posts.empty());
    EXPECT_EQ(t.loadedWith, QLatin1String("onChangeLoaded"));
    EXPECT_EQ(t.loadedTime, 1010);
    EXPECT_TRUE(hostsim::logContains(updateLine(QStringLiteral("OnLoadingStateChangeLoaded"), QString())));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral(
        "VxCefWebViewPrivate::updateLoadUrlTrace, not report, mainFrameLoadUrl is Empty")));
    // Two lines are written, the update and the refusal, but only the first names the stage.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnLoadingStateChangeLoaded")).size(), 1);

    // Supplies what was missing: a requested and a loaded URL on the same host, a.example.
    t.update(Trace::OnBeforeBrowser, values({{"url", "https://a.example/"}}), view.env());
    t.update(Trace::OnMainFrameLoadFinished, values({{"mainFrameLoadedUrl", "https://a.example/x"}}),
             view.env());
    t.update(Trace::OnLoadEnd, {}, view.env());
    // OnLoadEnd hands the record to the host without posting a report. Posting waits for the next
    // OnLoadingStateChangeLoaded.
    EXPECT_EQ(view.handOffs, 1);
    EXPECT_EQ(t.loadedWith, QLatin1String("OnLoadEnd"));
    t.update(Trace::OnLoadingStateChangeLoaded, {}, view.env());
    ASSERT_EQ(view.posts.size(), 1u);
    EXPECT_TRUE(t.reported);
    EXPECT_EQ(view.posts[0].appId, QLatin1String("app.one"));
    EXPECT_EQ(view.posts[0].session, QLatin1String("s-1"));
    EXPECT_EQ(view.posts[0].loadedUrl, QLatin1String("https://a.example/x"));
    EXPECT_EQ(t.loadedWith, QLatin1String("onChangeLoaded"));

    // Frozen: nothing changes, nothing is logged, nothing is handed off.
    const int64_t loaded = t.loadedTime;
    hostsim::clearLog();
    // Runs through the numbers 0 to 16, the unknown one included. The new url and clone=true would
    // each leave a visible trace in the record if any stage still took effect.
    for (int stage = 0; stage <= 16; ++stage)
        t.update(stage, values({{"url", "https://z.example/"}, {"clone", true}}), view.env());
    EXPECT_EQ(view.posts.size(), 1u);
    EXPECT_EQ(view.handOffs, 1);
    EXPECT_EQ(t.loadedTime, loaded);
    EXPECT_EQ(t.beforeLoadUrl, QLatin1String("https://a.example/"));
    EXPECT_EQ(t.resourceRequestCount, 0);
    EXPECT_FALSE(t.isClone);
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("updateLoadUrlTrace")).isEmpty());

    // The getters and setters keep working.
    EXPECT_TRUE(t.setSessionId({{QStringLiteral("sessionid"), QStringLiteral("s-2")}}));
    EXPECT_EQ(t.getTraceIds().value(QStringLiteral("sessionid")).toString(), QLatin1String("s-2"));
}

// The record holds a session id, but with holdsProxy false the report must carry an empty one. The
// file URL has no host and no request was recorded, so both sides compare as empty and the report
// goes out.
TEST(LoadUrlTrace, SessionTextNeedsTheProxy)
{
    FakeView view;
    view.holdsProxy = false;
    Trace t;
    t.ids.sessionId = QStringLiteral("s-1");
    t.update(Trace::OnMainFrameLoadFinished, values({{"mainFrameLoadedUrl", "file:///c:/page.html"}}),
             view.env());
    t.update(Trace::OnLoadingStateChangeLoaded, {}, view.env());
    ASSERT_EQ(view.posts.size(), 1u);
    EXPECT_TRUE(view.posts[0].session.isEmpty());
}

// An error hands the record to the host at once, with no URL recorded and no host check in the
// way.
TEST(LoadUrlTrace, LoadErrorHandsOffToHost)
{
    FakeView view;
    Trace t;
    t.update(Trace::OnLoadError, {}, view.env());
    EXPECT_EQ(view.handOffs, 1);
    EXPECT_EQ(t.loadedWith, QLatin1String("OnLoadError"));
    EXPECT_EQ(t.loadedTime, 1010);
    // The hand-off and the clock are both missing here, yet loadedWith must still be updated.
    t.update(Trace::OnLoadEnd, {}, Trace::Env()); // no hand-off function: nothing to call
    EXPECT_EQ(t.loadedWith, QLatin1String("OnLoadEnd"));
}

TEST(LoadUrlTrace, MainFrameHostCheckTable)
{
    struct Case {
        const char *loaded;
        const char *before;
        const char *redirect;
        bool matched;
        const char *message;
    };
    // The empty and blank tests come before the host comparison: about:blank against about:blank
    // would otherwise pass as two equal empty hosts. After that, a match with either the requested
    // or the redirect host is enough. With b.example loaded and a.example requested, a redirect
    // through b.example decides the outcome.
    const Case cases[] = {
        {"", "https://a.example/", "", false, "mainFrameLoadUrl is Empty"},
        {"about:blank", "about:blank", "", false, "mainFrameLoadUrl is blank"},
        {"https://a.example/x?q=1", "https://a.example/", "", true, ""},
        {"https://b.example/home", "https://a.example/login", "https://b.example/cb", true, ""},
        {"https://b.example/home", "https://a.example/login", "", false,
         "mainFrameLoadUrl host not match, loadedHost=b.example, beforeLoadHost=a.example, redirectHost="},
        {"https://c.example/", "https://a.example/", "https://b.example/", false,
         "mainFrameLoadUrl host not match, loadedHost=c.example, beforeLoadHost=a.example, "
         "redirectHost=b.example"},
        // Hosts come out of QUrl lower-cased and decoded.
        {"https://A.Example/", "https://a.example/", "", true, ""},
        {"file:///c:/page.html", "", "", true, ""},
    };
    for (const Case &c : cases) {
        Trace t;
        t.loadedUrl = QString::fromLatin1(c.loaded);
        t.beforeLoadUrl = QString::fromLatin1(c.before);
        t.redirectUrl = QString::fromLatin1(c.redirect);
        // A marker text: on a match the function must leave the caller's message as it was.
        QString message = QStringLiteral("untouched");
        EXPECT_EQ(t.isMainFrameHostMatched(message), c.matched) << c.loaded;
        EXPECT_EQ(message, c.matched ? QStringLiteral("untouched") : QString::fromLatin1(c.message))
            << c.loaded;
    }
}

TEST(LoadUrlTrace, TraceIdsAndInfo)
{
    Trace t;
    QVariantMap ids = t.getTraceIds();
    ASSERT_EQ(ids.size(), 5);
    // Ids are exported as text even where the record holds a number, such as pid and cefBrowserId.
    for (const QVariant &v : ids)
        EXPECT_EQ(v.userType(), int(QMetaType::QString));
    EXPECT_EQ(ids.value(QStringLiteral("cefbrowserid")).toString(), QLatin1String("-1"));
    EXPECT_EQ(ids.value(QStringLiteral("sessionid")).toString(), QString());
    EXPECT_EQ(ids.value(QStringLiteral("browserid")).toString(), t.ids.browserId);
    EXPECT_EQ(ids.value(QStringLiteral("pid")).toString(), QString::number(t.ids.pid));

    // Chosen so that each outcome of a span occurs: 1500 to 2500 gives 1000, the render view time
    // 1400 lies before the load start at 1500, and the browser-created time stays 0.
    t.createBrowserTime = 1000;
    t.loadStartTime = 1500;
    t.renderViewReadyTime = 1400;
    t.mainFrameLoadedTime = 2500;
    t.loadCefDll = true;
    t.setTraceInfo(QStringLiteral("host_key"), 5);
    // Uses a key that the record computes itself, to see which of the two values survives.
    t.setTraceInfo(QStringLiteral("c_l"), QStringLiteral("from host"));
    t.setTraceInfo(QStringLiteral("host_key"), 6);

    const QVariantMap info = t.getTraceInfo();
    EXPECT_EQ(info.value(QStringLiteral("browserid")).toString(), t.ids.browserId);
    // The types are part of the result: LongLong for time stamps, Int for spans and Bool for
    // flags.
    EXPECT_EQ(info.value(QStringLiteral("c_cb_ts")).userType(), int(QMetaType::LongLong));
    EXPECT_EQ(info.value(QStringLiteral("c_l_ts")).toLongLong(), 1500);
    EXPECT_EQ(info.value(QStringLiteral("c_cbf_ts")).toLongLong(), 0);
    EXPECT_EQ(info.value(QStringLiteral("c_cb")).userType(), int(QMetaType::Int));
    EXPECT_EQ(info.value(QStringLiteral("c_cb")).toInt(), -1); // created not recorded
    // An end before its start gives -1, not the difference of -100.
    EXPECT_EQ(info.value(QStringLiteral("c_l_rd")).toInt(), -1);
    EXPECT_EQ(info.value(QStringLiteral("c_l")).toInt(), 1000);
    EXPECT_EQ(info.value(QStringLiteral("loadcefdll")).userType(), int(QMetaType::Bool));
    EXPECT_TRUE(info.value(QStringLiteral("loadcefdll")).toBool());
    EXPECT_FALSE(info.value(QStringLiteral("coldboot")).toBool());

    const QVariantMap nested = info.value(QStringLiteral("trace_info")).toMap();
    // The second value set for host_key replaces the 5.
    EXPECT_EQ(nested.value(QStringLiteral("host_key")).toInt(), 6);
    // The computed span wins over the host's "from host" under the same key.
    EXPECT_EQ(nested.value(QStringLiteral("c_l")).toInt(), 1000);
    EXPECT_EQ(nested.value(QStringLiteral("c_cb")).toInt(), -1);
    // The host's c_l adds no entry of its own, as it shares its key with the computed one.
    EXPECT_EQ(nested.size(), 4);
    // Host entries appear in the nested map only, so they cannot collide with the record's own
    // keys at the top level.
    EXPECT_FALSE(info.contains(QStringLiteral("host_key")));
}

// The return value tells whether a sessionid key was present. An appid passed along is ignored in
// either case, and without a sessionid nothing is changed or logged.
TEST(LoadUrlTrace, SetSessionId)
{
    Trace t;
    hostsim::clearLog();
    EXPECT_FALSE(t.setSessionId({{QStringLiteral("appid"), QStringLiteral("x")}}));
    EXPECT_FALSE(t.setSessionId({}));
    EXPECT_TRUE(t.ids.sessionId.isEmpty());
    EXPECT_TRUE(t.ids.appId.isEmpty());
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("Set trace sessionid")));

    EXPECT_TRUE(t.setSessionId({{QStringLiteral("sessionid"), QStringLiteral("abc")},
                                {QStringLiteral("appid"), QStringLiteral("x")}}));
    EXPECT_EQ(t.ids.sessionId, QLatin1String("abc"));
    EXPECT_TRUE(t.ids.appId.isEmpty());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("Set trace sessionid: abc")));
}

TEST(LoadUrlTrace, ReportFormatting)
{
    // The first argument alone decides on empty text: 0 means not recorded, while 1500 against
    // 1500 gives "0". Negative differences are kept, unlike in span, and with a base of 0 the
    // value comes out unchanged.
    EXPECT_EQ(vceftrace::numberOrEmpty(0, 1000), QString());
    EXPECT_EQ(vceftrace::numberOrEmpty(1500, 1000), QLatin1String("500"));
    EXPECT_EQ(vceftrace::numberOrEmpty(900, 1000), QLatin1String("-100"));
    EXPECT_EQ(vceftrace::numberOrEmpty(1500, 0), QLatin1String("1500"));
    EXPECT_EQ(vceftrace::numberOrEmpty(1500, 1500), QLatin1String("0"));

    QHash<QString, QString> fields;
    QString text = QStringLiteral("clone=0,");
    // Writes to both outputs: the text grows by "http_code=200," with its closing comma, and the
    // hash takes the pair. A repeated key replaces the hash entry, so its size stays 1.
    vceftrace::appendField(QStringLiteral("http_code"), QString::number(200), fields, text);
    EXPECT_EQ(text, QLatin1String("clone=0,http_code=200,"));
    EXPECT_EQ(fields.value(QStringLiteral("http_code")), QLatin1String("200"));
    vceftrace::appendField(QStringLiteral("http_code"), QStringLiteral("404"), fields, text);
    EXPECT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.value(QStringLiteral("http_code")), QLatin1String("404"));
}

TEST(LoadUrlTrace, SpanTable)
{
    struct Case {
        int64_t start;
        int64_t end;
        int32_t span;
    };
    const int64_t epochMs = 1700000000000LL;
    // Equal ends give 0, and an end before its start gives -1 whatever the distance. A span too
    // long for 32 bits is held at 2147483647: 1700000000000 cut down to int32_t would yield an
    // unrelated number.
    const Case cases[] = {
        {0, 0, 0},
        {1000, 1500, 500},
        {1500, 1000, -1},
        {epochMs, 0, -1},                 // end not recorded
        {0, epochMs, 2147483647},         // start not recorded: no wrap-around
        {epochMs, epochMs + 250, 250},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vceftrace::span(c.start, c.end), c.span) << c.start << " " << c.end;
}

} // namespace

namespace {

// The host reads the record by reference: its fields must stay in their
// declared order, the leading time group first.
TEST(LoadUrlTrace, FieldsInDeclaredOrder)
{
    Trace t;
    // Distance in bytes from the start of the record, measured on a live object.
    const auto at = [&t](const void *field) {
        return reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&t);
    };
    // Listed in the order the fields must have. extraInfo stands between loadedTime and
    // mainFrameLoadedTime, so the times are not one unbroken run. The checks below use positions
    // 20 and 21, which shift if a field is inserted before them.
    const std::ptrdiff_t offsets[] = {
        at(&t.createBrowserTime),   at(&t.browserCreatedTime),       at(&t.loadStartTime),
        at(&t.renderViewReadyTime), at(&t.loadedTime),               at(&t.extraInfo),
        at(&t.mainFrameLoadedTime), at(&t.beforeBrowseTime),         at(&t.redirectTime),
        at(&t.firstResourceRequestTime), at(&t.lastResourceCompleteTime), at(&t.resourceRequestCount),
        at(&t.resourceCompleteCount), at(&t.isClone),                at(&t.loadingSeen),
        at(&t.reported),            at(&t.byNotify),                 at(&t.loadedUrl),
        at(&t.beforeLoadUrl),       at(&t.redirectUrl),              at(&t.reserved),
        at(&t.loadingWith),         at(&t.loadedWith),               at(&t.ids),
        at(&t.httpCode),            at(&t.loadCefDll),               at(&t.coldBoot),
    };
    // Nothing may come before the first time. A virtual method would usually put a table pointer
    // there and move each field along.
    EXPECT_EQ(offsets[0], 0);
    // Strictly increasing offsets rule out swapped fields, though not padding or a new field in
    // between. The message counts from 1.
    for (size_t i = 1; i < sizeof(offsets) / sizeof(offsets[0]); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i + 1;
    // Entries 20 and 21 are reserved and loadingWith: the second must start right where the first
    // ends, with no gap.
    EXPECT_EQ(offsets[20] + std::ptrdiff_t(sizeof(t.reserved)), offsets[21]);
    EXPECT_EQ(sizeof(t.reserved), 3 * sizeof(int64_t));

    const Trace::TraceIds &ids = t.ids;
    // Measured from the start of ids and not of the record, so these checks hold wherever ids sits
    // inside it.
    const auto idAt = [&ids](const void *field) {
        return reinterpret_cast<const char *>(field) - reinterpret_cast<const char *>(&ids);
    };
    EXPECT_EQ(idAt(&ids.pid), 0);
    EXPECT_LT(idAt(&ids.pid), idAt(&ids.browserId));
    EXPECT_LT(idAt(&ids.browserId), idAt(&ids.appId));
    EXPECT_LT(idAt(&ids.appId), idAt(&ids.sessionId));
    EXPECT_LT(idAt(&ids.sessionId), idAt(&ids.cefBrowserId));
}

} // namespace
