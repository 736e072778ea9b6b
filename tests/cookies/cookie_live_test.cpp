// Cookie commands against the simulated engine in both thread layouts:
// completions once on the calling thread, the store's rules through the
// web view, a flushed store read by a later context, early cookies during
// creation, live proxy changes.

#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/cookies/cookie_support.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTemporaryDir>

namespace {

using cookietest::Answers;
using cookietest::cookie;
using cookietest::describe;

const QString kUrl = QStringLiteral("https://www.a.example/start");

using Start = std::function<void(IClientHandler *, std::shared_ptr<Answers>)>;

// One command and the single answer it must give. A case that is not live runs on a bare handler
// without a browser, so it covers the paths where the command can't reach a store.
struct CompletionCase {
    const char *name;
    bool live;  // with a browser and its cookie manager
    Start start;
    QString answer;
};

// Turns the bool of the completion into text, so that set, get, delete and flush answers can be
// compared in the same list. The shared pointer in the lambda keeps the list alive for a late
// completion.
void setOne(IClientHandler *h, std::shared_ptr<Answers> a, const QString &url, const QNetworkCookie &c)
{
    h->SetCookie(url, c, [a](bool ok) { a->add(ok ? QStringLiteral("true") : QStringLiteral("false")); });
}

const CompletionCase kCompletionCases[] = {
    {"SetAccepted", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         setOne(h, a, kUrl, cookie("sid", "v", QStringLiteral(".a.example")));
     }, QStringLiteral("true")},
    {"SetSecureFromHttp", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // A secure cookie offered by an http page: the refusal has to come back as false through
         // the completion, not as silence.
         QNetworkCookie c = cookie("sid", "v", QStringLiteral("www.a.example"));
         c.setSecure(true);
         setOne(h, a, QStringLiteral("http://www.a.example/"), c);
     }, QStringLiteral("false")},
    {"SetEmptyValue", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         setOne(h, a, kUrl, cookie("sid", "", QStringLiteral("www.a.example")));
     }, QStringLiteral("false")},
    {"SetBadUrl", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         setOne(h, a, QStringLiteral("no url"), cookie("sid", "v", QStringLiteral("www.a.example")));
     }, QStringLiteral("false")},
    {"GetCookies", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // Both sets pass an empty function, so the answer list holds the read's result alone.
         // Expecting "2:one,two" also requires that the read sees the sets issued just before it,
         // without a wait between them.
         h->SetCookie(kUrl, cookie("one", "1", QStringLiteral("www.a.example")), {});
         h->SetCookie(kUrl, cookie("two", "2", QStringLiteral("www.a.example")), {});
         h->GetCookie(kUrl, [a](QList<QNetworkCookie> l) { a->add(describe(l)); });
     }, QStringLiteral("2:one,two")},
    {"GetNoCookie", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         h->GetCookie(QStringLiteral("https://other.b.example/"), [a](QList<QNetworkCookie> l) { a->add(describe(l)); });
     }, QStringLiteral("0:")},
    {"GetBadUrl", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // An unusable URL still has to complete, with an empty list, so that a caller waiting for
         // the answer isn't left hanging.
         h->GetCookie(QStringLiteral("::"), [a](QList<QNetworkCookie> l) { a->add(describe(l)); });
     }, QStringLiteral("0:")},
    {"DeleteCount", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         h->SetCookie(kUrl, cookie("one", "1", QStringLiteral("www.a.example")), {});
         h->SetCookie(kUrl, cookie("two", "2", QStringLiteral("www.a.example")), {});
         // Two cookies match the URL but just one has the name, so a count of 2 would mean that
         // the name was ignored.
         h->DeleteCookies(kUrl, QStringLiteral("one"), [a](int n) { a->add(QString::number(n)); });
     }, QStringLiteral("1")},
    {"Flush", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         h->FlushCookieStore([a] { a->add(QStringLiteral("done")); });
     }, QStringLiteral("done")},
    {"FlushRefused", true, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // The refusal is a switch of the simulated engine, not of this handler. It stays on until
         // the test body turns it off at its end. Even a refused flush must run its completion.
         hostsim::setCookieFlushRefused(true);
         h->FlushCookieStore([a] { a->add(QStringLiteral("done")); });
     }, QStringLiteral("done")},
    {"GetNoManager", false, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // S_FALSE tells the caller that nothing was started, yet the function is still called,
         // here with an empty list. The delete and flush cases below keep the same rule with 0 and
         // "done".
         EXPECT_EQ(h->GetCookie(kUrl, [a](QList<QNetworkCookie> l) { a->add(describe(l)); }), S_FALSE);
     }, QStringLiteral("0:")},
    {"DeleteNoBrowser", false, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         EXPECT_EQ(h->DeleteCookies(kUrl, QString(), [a](int n) { a->add(QString::number(n)); }), S_FALSE);
     }, QStringLiteral("0")},
    {"FlushNoManager", false, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         EXPECT_EQ(h->FlushCookieStore([a] { a->add(QStringLiteral("done")); }), S_FALSE);
     }, QStringLiteral("done")},
    // Held for a browser that never comes: the handler goes with it.
    {"PendingWhenTheHandlerGoes", false, [](IClientHandler *h, std::shared_ptr<Answers> a) {
         // Unlike the three cases above, this set has no immediate answer. The false arrives when
         // the test body drops its handler reference.
         setOne(h, a, kUrl, cookie("sid", "v", QStringLiteral("www.a.example")));
     }, QStringLiteral("false")},
};

class Completions : public vtest::EngineLayoutTableTest<std::tuple<CompletionCase, bool>> {};

// The caller's function runs exactly once, on the thread that called.
TEST_P(Completions, RunOnceOnTheCallingThread)
{
    const CompletionCase &c = std::get<0>(tableCase());
    // The second half of the tuple chooses where the command is issued: on the test's own thread
    // or on a worker with an event loop of its own.
    const bool onWorker = std::get<1>(tableCase());
    vtest::registerModuleTypes();
    std::unique_ptr<VxCefWebView> view;
    qz_stdptr<IClientHandler> handler;
    if (c.live) {
        view = vtest::makeWebView();
        view->createBrowser(kUrl, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        // Both conditions are needed: a created browser does not imply a cookie manager, and a
        // command sent too early would be held back instead of taking the path that the case is
        // meant to cover.
        ASSERT_TRUE(vtest::waitUntil([&] {
            return view->isBrowserCreated()
                   && static_cast<VxCefHandler *>(view->webViewPrivate()->cefHandler())->cookieManager();
        }));
        handler = view->webViewPrivate()->cefHandler();
    } else {
        handler.attach(static_cast<IClientHandler *>(vtest::newHandler()));
    }

    auto answers = std::make_shared<Answers>();
    cookietest::CallingThread calling(onWorker);
    // Taken before the run, for the comparison with the thread that the answer recorded. Without a
    // worker it is the current thread, so it has to be asked for here on the test thread.
    QThread *caller = calling.thread();
    // run returns once start has returned, so the references captured by the lambda stay valid,
    // and the handler below isn't released while the command is still being issued.
    calling.run([&] { c.start(handler.get(), answers); });
    // For the pending cookie this release brings the answer that the wait below needs, so it can't
    // move further down. Live cases keep their reference until the answers are checked.
    if (!c.live)
        handler.clear();  // the pending cookie's callback goes with the handler
    EXPECT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; })) << c.name;
    // The wait above ends at the first answer. Letting the engine go idle and delivering the
    // queued events gives a second, wrong completion time to arrive, and the list comparison below
    // would then fail.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(answers->answers, QStringList{c.answer}) << c.name;
    // The thread is looked at when there is exactly one answer; any other count has already failed
    // above.
    if (answers->count() == 1) {
        EXPECT_EQ(answers->threads.value(0), caller) << c.name;
    }

    // The extra handler reference goes before the view, so that it doesn't keep the handler alive
    // past it. The worker is stopped last among the owners, while the final pump delivers what the
    // teardown queued on this thread.
    handler.clear();
    view.reset();
    hostsim::setCookieFlushRefused(false);
    calling.stop();
    vtest::pumpEvents();
}

} // namespace

COOKIETEST_THREAD_TABLE(Completions, CompletionCase, kCompletionCases);

namespace {

class CookieStore : public cookietest::LiveView {};

// One cookie set at setUrl and then read at readUrl. The two URLs differ where the rule concerns
// which hosts, paths or schemes see the cookie; "0:" means none was seen.
struct StoreCase {
    const char *name;
    QString setUrl;
    QNetworkCookie cookie;
    QString readUrl;
    QString seen;  // what retrieveCookies of readUrl answers
};

// Works on a copy, so a table row can wrap cookie() and set both flags in one expression.
QNetworkCookie flagged(QNetworkCookie c, bool secure, bool httpOnly)
{
    c.setSecure(secure);
    c.setHttpOnly(httpOnly);
    return c;
}

// fromNow is in seconds and may be negative: -3600 gives a date an hour ago, which the store must
// treat as expired.
QNetworkCookie expiring(QNetworkCookie c, qint64 fromNow)
{
    c.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(fromNow));
    return c;
}

// The engine's rules, as a host sees them through the web view.
TEST_P(CookieStore, RulesOfTheEngine)
{
    // Sized for the 4096-byte limit on name and value together. The name "c" is 1 byte, so 1 +
    // 4090 + 5 = 4096 is still stored, while 1 + 4090 + 7 = 4098 is refused.
    const QString big(4090, QLatin1Char('x'));
    const StoreCase cases[] = {
        {"host cookie, same host", kUrl, cookie("c", "1", QString()), kUrl, "1:c"},
        {"host cookie, subdomain", kUrl, cookie("c", "1", QString()),
         QStringLiteral("https://x.www.a.example/"), "0:"},
        {"host's own domain, subdomain", kUrl, cookie("c", "1", QStringLiteral("www.a.example")),
         QStringLiteral("https://x.www.a.example/"), "1:c"},
        {"domain cookie, subdomain", kUrl, cookie("c", "1", QStringLiteral(".a.example")),
         QStringLiteral("https://deep.a.example/"), "1:c"},
        {"foreign domain", kUrl, cookie("c", "1", QStringLiteral(".b.example")),
         QStringLiteral("https://www.b.example/"), "0:"},
        {"public suffix", kUrl, cookie("c", "1", QStringLiteral(".example")),
         QStringLiteral("https://www.b.example/"), "0:"},
        // The public suffix list decides, its private part included.
        {"suffix com.au", QStringLiteral("https://shop.a.com.au/"), cookie("c", "1", QStringLiteral(".com.au")),
         QStringLiteral("https://shop.a.com.au/"), "0:"},
        {"suffix co.za", QStringLiteral("https://shop.a.co.za/"), cookie("c", "1", QStringLiteral(".co.za")),
         QStringLiteral("https://shop.a.co.za/"), "0:"},
        {"suffix gov.uk", QStringLiteral("https://tax.gov.uk/"), cookie("c", "1", QStringLiteral(".gov.uk")),
         QStringLiteral("https://tax.gov.uk/"), "0:"},
        {"private suffix", QStringLiteral("https://me.github.io/"), cookie("c", "1", QStringLiteral(".github.io")),
         QStringLiteral("https://me.github.io/"), "0:"},
        {"below a suffix", QStringLiteral("https://shop.a.com.au/"), cookie("c", "1", QStringLiteral(".a.com.au")),
         QStringLiteral("https://www.a.com.au/"), "1:c"},
        {"path match", kUrl, cookie("c", "1", QString(), QStringLiteral("/docs")),
         QStringLiteral("https://www.a.example/docs/x"), "1:c"},
        {"path prefix only", kUrl, cookie("c", "1", QString(), QStringLiteral("/docs")),
         QStringLiteral("https://www.a.example/docsmore"), "0:"},
        {"secure over http", kUrl, flagged(cookie("c", "1", QString()), true, false),
         QStringLiteral("http://www.a.example/"), "0:"},
        {"secure from http", QStringLiteral("http://www.a.example/"),
         flagged(cookie("c", "1", QString()), true, false), kUrl, "0:"},
        {"http-only given", kUrl, flagged(cookie("c", "1", QString()), false, true), kUrl,
         "1:c"},
        {"semicolon in value", kUrl, cookie("c", "1;x=2", QString()), kUrl, "0:"},
        {"control in value", kUrl, cookie("c", "1\x01", QString()), kUrl, "0:"},
        {"over 4096 bytes", kUrl, cookie("c", big.toUtf8() + "yyyyyyy", QString()), kUrl,
         "0:"},
        {"4096 bytes", kUrl, cookie("c", big.toUtf8() + "yyyyy", QString()), kUrl, "1:c"},
        {"expired", kUrl, expiring(cookie("c", "1", QString()), -3600), kUrl, "0:"},
        {"expires later", kUrl, expiring(cookie("c", "1", QString()), 3600), kUrl, "1:c"},
    };
    open();
    // Host cookies come without a domain; a domain, even the host's own,
    // makes a domain cookie.
    web()->enableEmptyCookies(true);
    for (const StoreCase &c : cases) {
        // The cases share one browser and mostly the same cookie name, so a leftover would turn an
        // expected "0:" into "1:c". The engine must be idle before the next set, or the clearing
        // might still be under way.
        web()->clearCookies();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        web()->setCookie(c.setUrl, c.cookie, {});
        // The set has no completion; its effect is judged by this read, which must come after it
        // in the engine's order.
        EXPECT_EQ(retrieve(c.readUrl), c.seen) << c.name;
    }
}

TEST_P(CookieStore, LongestPathFirstAndAnExpiredSetDeletes)
{
    open();
    // The cookies are set in the order root, deep, mid, so a store that answered in order of
    // insertion would not give the expected deep, mid, root.
    web()->setCookie(kUrl, cookie("root", "1", QStringLiteral("www.a.example"), QStringLiteral("/")), {});
    web()->setCookie(kUrl, cookie("deep", "1", QStringLiteral("www.a.example"), QStringLiteral("/a/b")), {});
    web()->setCookie(kUrl, cookie("mid", "1", QStringLiteral("www.a.example"), QStringLiteral("/a")), {});
    EXPECT_EQ(retrieve(QStringLiteral("https://www.a.example/a/b/c")), QStringLiteral("3:deep,mid,root"));
    // Name, domain and path equal those of the stored "mid", and the date lies 60 seconds back.
    // The set therefore replaces the cookie with an expired one, which leaves two of the three.
    web()->setCookie(kUrl, expiring(cookie("mid", "1", QStringLiteral("www.a.example"), QStringLiteral("/a")), -60), {});
    EXPECT_EQ(retrieve(QStringLiteral("https://www.a.example/a/b/c")), QStringLiteral("2:deep,root"));
}

// count is the number that the completion must report; left is what must remain, as sorted
// name@domain/path texts in the form that storedNames gives.
struct DeleteCase {
    const char *name;
    QString url;
    QString cookieName;
    int count;
    QStringList left;
};

// By the engine's rules: URL and name take host and domain cookies of both;
// a URL alone its host cookies; nothing at all every cookie.
TEST_P(CookieStore, DeleteByTheEngineRules)
{
    const DeleteCase cases[] = {
        {"url and name", kUrl, QStringLiteral("sid"), 2, {"other@www.a.example/", "sid@b.c.example/"}},
        {"url only", kUrl, QString(), 2, {"sid@.a.example/", "sid@b.c.example/"}},
        {"nothing", QString(), QStringLiteral("sid"), 4, {}},
    };
    open();
    web()->enableEmptyCookies(true);
    for (const DeleteCase &c : cases) {
        web()->clearCookies();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        web()->setCookie(kUrl, cookie("sid", "1"), {});
        web()->setCookie(kUrl, cookie("other", "1"), {});
        web()->setCookie(kUrl, cookie("sid", "1", QStringLiteral(".a.example")), {});
        web()->setCookie(QStringLiteral("https://b.c.example/"), cookie("sid", "1"), {});
        auto answers = std::make_shared<Answers>();
        web()->deleteCookies(c.url, c.cookieName, [answers](int n) { answers->add(QString::number(n)); });
        ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; })) << c.name;
        EXPECT_EQ(answers->answers.value(0), QString::number(c.count)) << c.name;
        QStringList left = storedNames();
        // The order in which the store lists its cookies is not part of this rule, so it is
        // removed from the comparison.
        left.sort();
        EXPECT_EQ(left, c.left) << c.name;
    }
}

// Persistent cookies reach a file that a later context of the same cache
// path loads; session cookies do not.
TEST_P(CookieStore, FlushedStoreComesBackInANewContext)
{
    // The directory must outlive both browsers, since the second one reads the file that the first
    // one left there.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    open(kUrl, cache.path());
    // One day ahead makes this cookie persistent. The one below has no date, so it must be missing
    // after the reopening.
    web()->setCookie(kUrl, expiring(cookie("kept", "1", QStringLiteral("www.a.example")), 86400), {});
    web()->setCookie(kUrl, cookie("session", "1", QStringLiteral("www.a.example")), {});
    auto answers = std::make_shared<Answers>();
    web()->flushCookieStore([answers] { answers->add(QStringLiteral("done")); });
    // The file is looked for after the flush has completed; before that it may not have been
    // written.
    ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; }));
    EXPECT_TRUE(QFileInfo::exists(cache.filePath(QStringLiteral("Cookies"))));
    // Keeps the file names that contain a dot. "Cookies" has none, so a leftover with a suffix
    // would show up here.
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).filter(QStringLiteral(".")).isEmpty())
        << "no temporary file left";
    // The first view and its context reference must be gone before the second open, or the read
    // below could be answered from memory instead of the file.
    close();

    open(kUrl, cache.path());
    EXPECT_EQ(retrieve(kUrl), QStringLiteral("1:kept"));
}

// Two quick changes: the last one is what engine thread 0's preference
// and thread 5's stored proxy end with.
TEST_P(CookieStore, TheLastOfTwoQuickProxyChangesWins)
{
    open();
    web()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("first.proxy.example"), 3128));
    web()->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("::1"), 1080, QStringLiteral("u"),
                                  QStringLiteral("pw-secret")));
    // The two changes are sent without a wait between them, so that they can overtake each other
    // if the hand-over doesn't keep their order. Only now is the engine allowed to settle.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    vbase::qz_comptr<IJSApiCefValue> value;
    ASSERT_EQ(context()->GetPreference(QStringLiteral("proxy"), value.receive()), S_OK);
    vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
    ASSERT_EQ(value->GetDictionary(dictionary.receive()), S_OK);
    EXPECT_EQ(dictionary->GetString(QStringLiteral("mode")), QStringLiteral("fixed_servers"));
    // The IPv6 host ::1 gets brackets in the preference, so that its colons can't be confused with
    // the one before the port. The log line below shows the bare host.
    EXPECT_EQ(dictionary->GetString(QStringLiteral("server")), QStringLiteral("socks5://[::1]:1080"));
    const auto lines = hostsim::findLog(QStringLiteral("SetNetworkProxy, type="));
    // At least two, because the log may also hold lines from before this test. The last one must
    // belong to the second change; type 1 is Socks5Proxy in QNetworkProxy.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last().message, QStringLiteral("SetNetworkProxy, type=1, hostName=::1"));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("pw-secret")));

    // A host that would rewrite the rules changes nothing.
    web()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("a.example;direct://"), 80));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // Both pointers are emptied before they are reused, so the check below can't pass on the
    // objects read earlier.
    value.clear();
    dictionary.clear();
    context()->GetPreference(QStringLiteral("proxy"), value.receive());
    value->GetDictionary(dictionary.receive());
    EXPECT_EQ(dictionary->GetString(QStringLiteral("server")), QStringLiteral("socks5://[::1]:1080"));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("ApplyNetworkProxy refused host")));
}

// The global-proxy switch of the account component picks "direct" or
// "system" for a proxy without a host; without it no value is set.
TEST_P(CookieStore, GlobalProxySwitchWithoutAHost)
{
    open();
    // A real proxy goes in first, so that the S_FALSE below shows a preference being removed and
    // not one that had never been set.
    web()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("p.example.org"), 8080));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    web()->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vbase::qz_comptr<IJSApiCefValue> value;
    EXPECT_EQ(context()->GetPreference(QStringLiteral("proxy"), value.receive()), S_FALSE) << "default restored";

    // The component must be present and its feature switched on. Both are global to the
    // simulation, so the end of the test turns them off again for the tests that follow.
    hostsim::setAccountSdkPresent(true);
    hostsim::setAccountFeature(QStringLiteral("enableGlobalNetworkProxy"), true);
    for (const auto &[type, mode] : {std::make_pair(QNetworkProxy::NoProxy, "direct"),
                                     std::make_pair(QNetworkProxy::DefaultProxy, "system")}) {
        web()->setProxy(QNetworkProxy(type));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        // Emptied in each round, so that "system" can't be judged by the value left from "direct".
        value.clear();
        ASSERT_EQ(context()->GetPreference(QStringLiteral("proxy"), value.receive()), S_OK);
        vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
        value->GetDictionary(dictionary.receive());
        EXPECT_EQ(dictionary->GetString(QStringLiteral("mode")), QLatin1String(mode));
    }
    hostsim::setAccountFeature(QStringLiteral("enableGlobalNetworkProxy"), false);
    hostsim::setAccountSdkPresent(false);
}

// Once the browser has gone the cookie manager stays with the handler, but
// deleting answers "no browser" and deletes nothing.
TEST_P(CookieStore, DeletingAfterTheBrowserWentDeletesNothing)
{
    open();
    web()->setCookie(kUrl, cookie("one", "1", QStringLiteral("www.a.example")), {});
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    // This reference keeps the handler alive when close() resets the view; the manager below is
    // held for the same reason, so that its store can be inspected afterwards.
    const qz_stdptr<IClientHandler> kept(view->webViewPrivate()->cefHandler());
    const vbase::qz_comptr<IJSApiCefCookieManager> manager = handler()->cookieManager();
    ASSERT_TRUE(manager);
    close();
    // The case depends on this state: a living handler that has lost its browser but had a cookie
    // manager.
    ASSERT_FALSE(static_cast<VxCefHandler *>(kept.get())->browser());
    auto answers = std::make_shared<Answers>();
    EXPECT_EQ(kept->DeleteCookies(kUrl, QString(), [answers](int n) { answers->add(QString::number(n)); }), S_FALSE);
    ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() == 1; }));
    EXPECT_EQ(answers->answers.value(0), QStringLiteral("0"));
    // Counted by name, since the store can hold cookies that this test did not set, such as the
    // widget's own.
    int ones = 0;
    for (const JSApiCookie &c : hostsim::storedCookies(manager.get()))
        ones += c.name == QLatin1String("one") ? 1 : 0;
    EXPECT_EQ(ones, 1);
}

// A request context without a cookie manager still takes the cookies set
// before the browser, through its extension.
TEST_P(CookieStore, EarlyCookiesReachAContextWithoutACookieManager)
{
    // Switched off before the view exists. open() can't be used in this test, because it waits for
    // a cookie manager and none will come.
    hostsim::setCookieManagerAnswered(false);
    view = vtest::makeWebView();
    auto answers = std::make_shared<Answers>();
    // Set before createBrowser, so the handler has to hold it and pass it on when the request
    // context exists.
    web()->setCookie(kUrl, cookie("early", "1", QStringLiteral("www.a.example")),
                     [answers](bool ok) { answers->add(ok ? QStringLiteral("t") : QStringLiteral("f")); });
    web()->createBrowser(kUrl, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
    ASSERT_TRUE(vtest::waitUntil([&] { return web()->isBrowserCreated(); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() == 1; }));
    EXPECT_EQ(answers->answers.value(0), QStringLiteral("t"));
    // Only the widget's user-agent cookie, set once the browser exists,
    // waits: without a manager there is nowhere else for it.
    EXPECT_EQ(handler()->pendingCookieCount(), 1);
    EXPECT_FALSE(handler()->cookieManager());
    // open() did not run, so the fixture holds no context and it is fetched here through the
    // browser host. The local variable hides the fixture's context().
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    handler()->browser()->GetHost(host.receive());
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    host->GetRequestContext(context.receive());
    int early = 0;
    // Read from the request context and not from a manager, since the handler has none.
    for (const JSApiCookie &c : hostsim::storedCookies(context.get()))
        early += c.name == QLatin1String("early") ? 1 : 0;
    EXPECT_EQ(early, 1);
    close();
    hostsim::setCookieManagerAnswered(true);
}

// At creation only a proxy with a host is set: with the global switch on,
// a browser made without one keeps the engine's default.
TEST_P(CookieStore, CreationWithoutAProxyHostSetsNoPreference)
{
    hostsim::setAccountSdkPresent(true);
    hostsim::setAccountFeature(QStringLiteral("enableGlobalNetworkProxy"), true);
    // Earlier tests may have logged the same text, and the check below demands its absence.
    hostsim::clearLog();
    // open() creates the browser with NoProxy, so there is no host. The switch that turns such a
    // proxy into "direct" in a later setProxy must have no effect at creation.
    open();
    vbase::qz_comptr<IJSApiCefValue> value;
    EXPECT_EQ(context()->GetPreference(QStringLiteral("proxy"), value.receive()), S_FALSE);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SetNetworkProxy, type=")));
    hostsim::setAccountFeature(QStringLiteral("enableGlobalNetworkProxy"), false);
    hostsim::setAccountSdkPresent(false);
}

VTEST_ENGINE_LAYOUTS(CookieStore);

// Separate layout: creation runs on its own thread while the host sets
// cookies; none is lost between the hand-over and the cookie manager.
TEST(CookieCreation, ACookieSetDuringCreationIsStored)
{
    // There is no fixture here, so the test starts the engine in the layout it needs and stops it
    // itself at the end.
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    // The outcome depends on timing. Twenty rounds with fifty cookies each give the hand-over many
    // chances to fall between two sets.
    for (int round = 0; round < 20; ++round) {
        auto view = vtest::makeWebView();
        auto answers = std::make_shared<Answers>();
        view->createBrowser(kUrl, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        // No wait separates creation from these sets: some may be held by the handler and some may
        // go straight to the manager, and both ways must answer with success.
        for (int i = 0; i < 50; ++i)
            view->setCookie(kUrl, cookie("c" + QByteArray::number(i), "v", QStringLiteral("www.a.example")),
                            [answers](bool ok) { answers->add(ok ? QStringLiteral("t") : QStringLiteral("f")); });
        ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() == 50; })) << round;
        EXPECT_EQ(answers->answers.count(QStringLiteral("t")), 50) << round;
        auto *h = static_cast<VxCefHandler *>(view->webViewPrivate()->cefHandler());
        ASSERT_TRUE(vtest::waitUntil([&] { return bool(h->cookieManager()); }));
        // The widget's user-agent cookie goes to the same store.
        int own = 0;
        // Counts the names c0 to c49. Answers alone would not prove storage, so the store itself
        // is read as well.
        for (const JSApiCookie &c : hostsim::storedCookies(h->cookieManager().get()))
            own += c.name.startsWith(QLatin1Char('c')) ? 1 : 0;
        EXPECT_EQ(own, 50) << round;
        // Nothing may be left waiting once the manager exists; a cookie added after the pending
        // ones were handed over would show here.
        EXPECT_EQ(h->pendingCookieCount(), 0);
        view.reset();
        vtest::pumpEvents();
    }
    vtest::stopEngineExpectingClean();
}

// Without the request context's extension the early cookies still reach
// the store, through the cookie manager, and are answered by it.
TEST(CookieCreation, WithoutTheExtensionEarlyCookiesGoThroughTheManager)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    // Must precede createBrowser, so that the handler finds the extension missing while the
    // browser is being made.
    hostsim::setExtensionAnswered(hostsim::Extension::RequestContext, false);
    auto view = vtest::makeWebView();
    auto answers = std::make_shared<Answers>();
    view->setCookie(kUrl, cookie("early", "v", QStringLiteral("www.a.example")),
                    [answers](bool ok) { answers->add(ok ? QStringLiteral("t") : QStringLiteral("f")); });
    // ".example" is a public suffix, so the store refuses it. A blanket "true" for held cookies
    // would therefore fail, and the expected list t, f also fixes the order of the answers.
    view->setCookie(kUrl, cookie("suffix", "v", QStringLiteral(".example")),
                    [answers](bool ok) { answers->add(ok ? QStringLiteral("t") : QStringLiteral("f")); });
    view->createBrowser(kUrl, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
    ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() == 2; }));
    EXPECT_EQ(answers->answers, (QStringList{QStringLiteral("t"), QStringLiteral("f")}));
    hostsim::setExtensionAnswered(hostsim::Extension::RequestContext, true);
    view.reset();
    vtest::pumpEvents();
    vtest::stopEngineExpectingClean();
}

} // namespace
