// The web view's cookie commands answer exactly once, on the thread that
// issued them (the Qt thread or a worker with its own event loop), in both
// engine layouts; also when the view goes first or has no browser.

#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "tests/cookies/cookie_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace {

using cookietest::Answers;
using cookietest::cookie;
using cookietest::describe;

// Runs a table of cookie commands against a web view, from the Qt thread and from a worker, and
// checks the answer of each. A case's issue function gives the command a callback that writes into
// a shared Answers record, which also notes the thread. The test waits for the engine to go idle,
// compares text and thread, then destroys the view, stops the worker and counts again, so a late
// second answer fails the case.
const QString kUrl = QStringLiteral("https://www.a.example/start");

using Issue = std::function<void(IVxWebView *, std::shared_ptr<Answers>)>;

struct AnswerCase {
    const char *name;
    bool browser;       // the view has a live browser
    bool deferred;      // deferral is on and the view goes before it ends
    Issue issue;
    QString answer;
};

// The callback holds the record by shared pointer, so an answer that comes after the view has gone
// still has somewhere to go.
void set(IVxWebView *w, std::shared_ptr<Answers> a, const QString &domain)
{
    w->setCookie(kUrl, cookie("sid", "v", domain), [a](bool ok) { a->add(ok ? QStringLiteral("true") : QStringLiteral("false")); });
}

const AnswerCase kCases[] = {
    {"SetAccepted", true, false, [](IVxWebView *w, std::shared_ptr<Answers> a) { set(w, a, QStringLiteral(".a.example")); },
     QStringLiteral("true")},
    {"SetForeignDomain", true, false, [](IVxWebView *w, std::shared_ptr<Answers> a) { set(w, a, QStringLiteral("b.example")); },
     QStringLiteral("false")},
    {"Retrieve", true, false, [](IVxWebView *w, std::shared_ptr<Answers> a) {
         // The empty callback keeps this step out of the record. The case counts on the cookie
         // being stored before the next command runs.
         w->setCookie(kUrl, cookie("one", "1", QStringLiteral("www.a.example")), {});
         w->retrieveCookies(kUrl, [a](QList<QNetworkCookie> l) { a->add(describe(l)); });
     }, QStringLiteral("1:one")},
    {"RetrieveNoBrowser", false, false, [](IVxWebView *w, std::shared_ptr<Answers> a) {
         w->retrieveCookies(kUrl, [a](QList<QNetworkCookie> l) { a->add(describe(l)); });
     }, QStringLiteral("0:")},
    {"Delete", true, false, [](IVxWebView *w, std::shared_ptr<Answers> a) {
         w->setCookie(kUrl, cookie("one", "1", QStringLiteral("www.a.example")), {});
         w->deleteCookies(kUrl, QStringLiteral("one"), [a](int n) { a->add(QString::number(n)); });
     }, QStringLiteral("1")},
    {"DeleteNoBrowser", false, false, [](IVxWebView *w, std::shared_ptr<Answers> a) {
         w->deleteCookies(kUrl, QString(), [a](int n) { a->add(QString::number(n)); });
     }, QStringLiteral("0")},
    {"Flush", true, false, [](IVxWebView *w, std::shared_ptr<Answers> a) {
         w->flushCookieStore([a] { a->add(QStringLiteral("done")); });
     }, QStringLiteral("done")},
    {"SetDeferredViewGoes", false, true, [](IVxWebView *w, std::shared_ptr<Answers> a) { set(w, a, QStringLiteral(".a.example")); },
     QStringLiteral("false")},
};

class WebViewAnswers : public vtest::EngineLayoutTableTest<std::tuple<AnswerCase, bool>> {};

TEST_P(WebViewAnswers, OnceOnTheIssuingThread)
{
    const AnswerCase &c = std::get<0>(tableCase());
    const bool onWorker = std::get<1>(tableCase());
    vtest::registerModuleTypes();
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    if (c.browser) {
        view->createBrowser(kUrl, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        // The browser can be reported as created before the handler has its cookie manager, and
        // the commands need both, so the wait covers both.
        ASSERT_TRUE(vtest::waitUntil([&] {
            return view->isBrowserCreated()
                   && static_cast<VxCefHandler *>(view->webViewPrivate()->cefHandler())->cookieManager();
        }));
    }
    if (c.deferred)
        view->webViewPrivate()->setInvokeDelayed(true);

    auto answers = std::make_shared<Answers>();
    cookietest::CallingThread calling(onWorker);
    QThread *caller = calling.thread();
    IVxWebView *web = view.get();
    calling.run([&] { c.issue(web, answers); });
    if (c.deferred) {
        vtest::pumpEvents();  // the queued call reaches the view and waits there
        EXPECT_EQ(answers->count(), 0);
        // The command is still held back here, so destroying the view is what must answer it, with
        // "false".
        view.reset();
    }
    EXPECT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; })) << c.name;
    // One answer has arrived. Letting the engine go idle and pumping once more gives a duplicate
    // time to show up before the comparison.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(answers->answers, QStringList{c.answer}) << c.name;
    if (answers->count() == 1) {
        EXPECT_EQ(answers->threads.value(0), caller) << c.name;
    }

    view.reset();
    vtest::pumpEvents();
    EXPECT_TRUE(hostsim::waitEngineIdle());
    // The worker's event loop has to outlive the view, because answers caused by the view's
    // destruction are delivered there. Stopping it lets those run before the last count.
    calling.stop();
    vtest::pumpEvents();
    EXPECT_EQ(answers->count(), 1) << c.name;
}

} // namespace

COOKIETEST_THREAD_TABLE(WebViewAnswers, AnswerCase, kCases);
