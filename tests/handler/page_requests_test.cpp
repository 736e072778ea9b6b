// What a page asks of the host through a live web view: media access, the
// renderer's process messages (script exceptions, focused node, account
// messages) and script queries, each driven the way the engine drives it.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_messages.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QVector>

#include <future>
#include <memory>

namespace {

const QString kPage = QStringLiteral("https://pages.test/media");
const QString kOrigin = QStringLiteral("https://cam.example");
// The host in this URL decides which pages may send account messages; kSenders lists the variants.
const QString kAccountUrl = QStringLiteral("https://account.example.com/login");

// One media request as the widget heard it.
struct Heard {
    bool isMain;
    qlonglong frameId;
    QString origin;
    uint permissions;
    // The number to pass to setMediaAccessPermission when answering this request.
    int id;
};

// Takes over the one reference a hostsim factory hands out.
template <class T>
vbase::qz_comptr<T> adopt(T *p)
{
    // attach leaves the count as it is, which lets the tests expect exact numbers, such as 2 while
    // a request is parked and 1 after its answer.
    vbase::qz_comptr<T> held;
    held.attach(p);
    return held;
}

// A web view with a loaded browser.
class PageRequests : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::resetLockAssertionFailures();
        hostsim::resetWrongThreadCalls();
        hostsim::resetMessageControls();
        // release() gives up ownership to a QPointer, which does not own anything. A test may
        // therefore delete the view itself: m_view then reads null, and the delete in TearDown
        // does nothing.
        m_view = vtest::makeWebView().release();
        QObject::connect(m_view, &VxCefWebView::requestMediaAccessPermission,
                         [this](bool isMain, qlonglong frameId, const QString &origin, uint permissions, int id) {
                             m_heard.push_back({isMain, frameId, origin, permissions, id});
                         });
        QObject::connect(m_view, &VxCefWebView::javascriptException,
                         [this](const VxWebViewJavaScriptException &e) { m_exceptions.push_back(e); });
        // The signals are connected before the browser is created, so nothing it reports can be
        // missed.
        web()->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/c"),
                             m_profile.path() + QStringLiteral("/k"));
        // The browser is created asynchronously, so the test has to wait until the page's URL
        // shows up.
        ASSERT_TRUE(vtest::waitUntil([this] { return web()->getMainFrameUrl() == QUrl(kPage); }));
        // The load ends first: its callbacks wait for the Qt thread, which
        // some tests hold.
        ASSERT_TRUE(vtest::waitUntil([this] { return !web()->isLoading(); }));
        settle();
        // The list can hold browsers of earlier tests; the last entry is the one just created. Its
        // id directs the simulated engine calls to this view.
        m_browserId = hostsim::createdBrowsers().last().identifier;
    }
    void TearDown() override
    {
        // Deleting the view starts the close, which finishes on the engine side. The waits below
        // come before the failure counters are read, so that errors made during the close are
        // counted too.
        delete m_view.data();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::lockAssertionFailures(), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        hostsim::resetMessageControls();
        // Single tests change the account and core settings, so they are put back here whatever
        // the test did, even if it stopped at a failed assertion.
        hostsim::setAccountSdkPresent(false);
        hostsim::setAccountUrl(QString());
        hostsim::setLumJsCorePresent(true);
        vtest::EngineLayoutTest::TearDown();
    }

    IVxWebView *web() const { return m_view.data(); }
    void settle()
    {
        // The engine has to be idle first, because its work can still post Qt events. In the
        // opposite order such events would be left in the queue.
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
    }
    vbase::qz_comptr<IJSApiCefMediaAccessCallback> request(uint32_t permissions, IJSApiCefFrame *frame = nullptr,
                                                           const QString &origin = kOrigin)
    {
        // On return the request has run its course: it is either answered by the policy or parked
        // and heard by the widget. The caller gets the callback with one reference of its own.
        auto callback = adopt(hostsim::requestMediaAccess(m_browserId, frame, origin, permissions));
        settle();
        return callback;
    }
    hostsim::EngineCallRecord lastCall() const
    {
        const auto calls = hostsim::engineCallRecords();
        // last() must not be called on an empty list, so a default record stands for no call.
        return calls.isEmpty() ? hostsim::EngineCallRecord() : calls.last();
    }
    hostsim::EngineCallRecord send(const QString &name, const QVariantList &values, IJSApiCefFrame *frame = nullptr)
    {
        // The values become the message's argument list. The result and the handled flag are then
        // read from the engine's record of the call, as the engine and not the test makes it.
        EXPECT_TRUE(hostsim::sendRendererMessage(m_browserId, frame, name, values));
        settle();
        return lastCall();
    }

    QPointer<VxCefWebView> m_view;
    QTemporaryDir m_profile;
    int m_browserId = 0;
    QVector<Heard> m_heard;
    QVector<VxWebViewJavaScriptException> m_exceptions;
};

// ---- media access

enum class Policy { Deny, GrantAll, Ask };

struct PolicyCase {
    const char *name;
    Policy policy;
    // The number of Continue calls expected by the time the request returns.
    int continues;
    int32_t allowed;
    bool widgetHears;
};

// In the ask row, -1 is what the record shows as long as Continue has not been called.
const PolicyCase kPolicies[] = {
    {"deny_after_construction", Policy::Deny, 1, 0, false},
    {"grant_all", Policy::GrantAll, 1, 0x5, false},
    {"ask", Policy::Ask, 0, -1, true},
};

class MediaPolicy : public vtest::EngineLayoutTableTest<PolicyCase> {};

TEST_P(MediaPolicy, DecidesAtOnceOrAsksTheWidget)
{
    const PolicyCase &c = tableCase();
    auto view = vtest::makeWebView();
    vbase::qz_comptr<VxCefHandlerObject> handler;
    // A handler of the test's own is attached to the view's proxy, so its policy is the one it has
    // after construction.
    handler.attach(vtest::newHandler());
    handler->SetQtCefProxy(view->webViewPrivate()->proxy());
    int heard = 0;
    QObject::connect(view.get(), &VxCefWebView::requestMediaAccessPermission, [&heard] { ++heard; });
    // Deny makes no call, being the initial state. The other two policies are the two positions of
    // one switch: true grants everything, false asks the widget.
    if (c.policy == Policy::GrantAll)
        handler->enableAutoMediaAccess(true);
    if (c.policy == Policy::Ask)
        handler->enableAutoMediaAccess(false);

    auto callback = adopt(hostsim::newMediaCallback());
    vtest::runOnEngine(0, [&] {
        EXPECT_EQ(handler->OnRequestMediaAccessPermission(nullptr, nullptr, kOrigin, 0x5, callback.get()), S_OK);
    });
    const hostsim::AnswerRecord r = hostsim::answersOf(callback.get());
    EXPECT_EQ(r.continues, c.continues);
    EXPECT_EQ(r.allowed, c.allowed);
    EXPECT_EQ(heard, c.widgetHears ? 1 : 0);
    // Every automatic answer is logged with the origin and the bits.
    if (c.policy != Policy::Ask) {
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("for https://cam.example: asked 0x5")));
    }
    handler->SetQtCefProxy({});
}

VTEST_ENGINE_LAYOUTS_TABLE(MediaPolicy, kPolicies);

TEST_P(PageRequests, MediaIdsCountUpAndAreNeverGivenAgain)
{
    web()->enableAutoMediaAccess(false);
    auto first = request(0x1);
    auto second = request(0x2);
    ASSERT_EQ(m_heard.size(), 2);
    // A handler gives out ids from 0.
    EXPECT_EQ(m_heard[0].id, 0);
    EXPECT_EQ(m_heard[1].id, 1);
    // The handler holds its own reference while the request waits, so the callback survives even
    // if the engine lets go of it.
    EXPECT_EQ(hostsim::fakeRefCountOf(first.get()), 2);  // parked with a reference

    EXPECT_TRUE(web()->setMediaAccessPermission(0, true, 0x1));
    auto third = request(0x4);
    ASSERT_EQ(m_heard.size(), 3);
    // Id 0 has been answered by now, but the counter goes on to 2. A reused number would let a
    // late answer to the old request decide the new one.
    EXPECT_EQ(m_heard[2].id, 2);
    EXPECT_TRUE(web()->setMediaAccessPermission(1, true, 0x2));
    EXPECT_TRUE(web()->setMediaAccessPermission(2, false, 0x4));

    EXPECT_EQ(hostsim::answersOf(first.get()).allowed, 0x1);
    EXPECT_EQ(hostsim::answersOf(second.get()).allowed, 0x2);
    EXPECT_EQ(hostsim::answersOf(third.get()).allowed, 0);  // allow false sends 0
    for (IJSApiCefMediaAccessCallback *cb : {first.get(), second.get(), third.get()}) {
        // An answer calls out into the engine. Doing so with the lock held could block whoever
        // needs that lock before the call returns.
        EXPECT_FALSE(hostsim::answersOf(cb).lockHeld);
        EXPECT_EQ(hostsim::fakeRefCountOf(cb), 1);
    }
}

TEST_P(PageRequests, GrantsNeverExceedTheRequest)
{
    web()->enableAutoMediaAccess(false);
    auto callback = request(0x3, nullptr, QStringLiteral("https://cam.example/room?token=secret"));
    ASSERT_EQ(m_heard.size(), 1);
    // -1 has every bit set, so the mask leaves exactly what was asked: -1 & 0x3 = 0x3.
    EXPECT_TRUE(web()->setMediaAccessPermission(m_heard[0].id, true, -1));
    EXPECT_EQ(hostsim::answersOf(callback.get()).allowed, 0x3);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("granted for https://cam.example/room: asked 0x3, granted 0x3")));
    // The log names the origin without its query string, which can carry private data such as the
    // token in this request.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("token=secret")));
}

TEST_P(PageRequests, SubFrameRequestNamesItsFrame)
{
    web()->enableAutoMediaAccess(false);
    auto frame = adopt(hostsim::newSubFrame(m_browserId, 4711, QStringLiteral("https://cam.example/inner")));
    auto callback = request(0x2, frame.get());
    ASSERT_EQ(m_heard.size(), 1);
    // The main-frame flag and the id 4711 are read from the frame passed along. The requests made
    // without a frame in the other tests do not cover this.
    EXPECT_FALSE(m_heard[0].isMain);
    EXPECT_EQ(m_heard[0].frameId, 4711);
    EXPECT_EQ(m_heard[0].origin, kOrigin);
    EXPECT_EQ(m_heard[0].permissions, 0x2u);
}

TEST_P(PageRequests, AnAnswerIsTakenOnce)
{
    web()->enableAutoMediaAccess(false);
    auto callback = request(0x1);
    ASSERT_EQ(m_heard.size(), 1);
    const int id = m_heard[0].id;
    EXPECT_TRUE(web()->setMediaAccessPermission(id, true, 0x1));
    EXPECT_FALSE(web()->setMediaAccessPermission(id, true, 0x1));
    EXPECT_FALSE(web()->setMediaAccessPermission(id + 1000, true, 0x1));  // never given
    // A negative id is refused like an unknown one and must not be taken for the latest request or
    // for all of them.
    EXPECT_FALSE(web()->setMediaAccessPermission(-1, true, 0x1));
    const hostsim::AnswerRecord r = hostsim::answersOf(callback.get());
    // The three refused calls must not have reached the callback, so the count stays at 1.
    EXPECT_EQ(r.continues, 1);
    EXPECT_FALSE(r.secondAnswer);
}

TEST_P(PageRequests, DenySwitchLeavesParkedRequestsAnswerable)
{
    web()->enableAutoMediaAccess(false);
    auto parked = request(0x1);
    // From here new requests are denied at once. The parked one is left alone, so m_heard stays at
    // 1 and its id can still be answered.
    web()->enableMediaAccessRequest(false);
    auto denied = request(0x1);
    EXPECT_EQ(m_heard.size(), 1);
    EXPECT_EQ(hostsim::answersOf(denied.get()).allowed, 0);
    EXPECT_TRUE(web()->setMediaAccessPermission(m_heard[0].id, true, 0x1));
    EXPECT_EQ(hostsim::answersOf(parked.get()).allowed, 0x1);
}

TEST_P(PageRequests, CloseCancelsEachParkedRequestOnce)
{
    web()->enableAutoMediaAccess(false);
    auto first = request(0x1);
    auto second = request(0x2);
    ASSERT_EQ(m_heard.size(), 2);
    // The view's end closes the browser, and that close cancels whatever is parked. It completes
    // later on the engine side, hence the wait before the callbacks are checked.
    delete m_view.data();
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    settle();
    for (IJSApiCefMediaAccessCallback *cb : {first.get(), second.get()}) {
        const hostsim::AnswerRecord r = hostsim::answersOf(cb);
        EXPECT_EQ(r.cancels, 1);
        EXPECT_EQ(r.continues, 0);
        EXPECT_FALSE(r.lockHeld);
        EXPECT_EQ(hostsim::fakeRefCountOf(cb), 1);
    }
}

TEST_P(PageRequests, RequestNobodyCanSeeIsDeniedAtOnce)
{
    // A handler not attached to any web view.
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(vtest::newHandler());
    // Asking is switched on, but without a proxy no widget can ever answer. A parked request would
    // leave the page waiting, so the handler sends 0 instead.
    handler->enableAutoMediaAccess(false);
    auto callback = adopt(hostsim::newMediaCallback());
    vtest::runOnEngine(0, [&] {
        EXPECT_EQ(handler->OnRequestMediaAccessPermission(nullptr, nullptr, kOrigin, 0x3, callback.get()), S_OK);
    });
    const hostsim::AnswerRecord r = hostsim::answersOf(callback.get());
    EXPECT_EQ(r.continues, 1);
    EXPECT_EQ(r.allowed, 0);
    EXPECT_EQ(hostsim::fakeRefCountOf(callback.get()), 1);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("no web view to ask")));
}

TEST_P(PageRequests, AnswersWhileThreadZeroParksOthers)
{
    web()->enableAutoMediaAccess(false);
    constexpr int kRounds = 1000;
    // The widget answers each request as it hears it, while the engine
    // thread parks the next ones.
    QObject::connect(m_view, &VxCefWebView::requestMediaAccessPermission,
                     [this](bool, qlonglong, const QString &, uint permissions, int id) {
                         // Qt calls slots in the order of their connection, so the fixture's slot
                         // has stored the request in m_heard before it is answered here. The
                         // answer is thus given while the signal is still being delivered.
                         EXPECT_TRUE(web()->setMediaAccessPermission(id, true, int(permissions)));
                     });
    QVector<vbase::qz_comptr<IJSApiCefMediaAccessCallback>> callbacks;
    // The bits cycle through 1, 2 and 4 for i % 3 = 0, 1 and 2. An answer that went to the
    // callback of a neighbouring request would show up as the wrong value.
    for (int i = 0; i < kRounds; ++i)
        callbacks.push_back(adopt(hostsim::requestMediaAccess(m_browserId, nullptr, kOrigin, 1u << (i % 3))));
    ASSERT_TRUE(vtest::waitUntil([&] { return m_heard.size() == kRounds; }, std::chrono::seconds(60)));
    settle();
    for (int i = 0; i < kRounds; ++i) {
        const hostsim::AnswerRecord r = hostsim::answersOf(callbacks[i].get());
        // Stops at the first bad round and prints its index, which avoids up to a thousand
        // follow-up failures.
        ASSERT_EQ(r.continues, 1) << i;
        EXPECT_EQ(r.allowed, int32_t(1u << (i % 3)));
        EXPECT_FALSE(r.secondAnswer);
    }
    EXPECT_EQ(hostsim::lockAssertionFailures(), 0);
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

// ---- renderer messages

struct NameCase {
    const char *name;
    const char *message;
    bool exception;   // a record reaches the widget
    bool account;     // the account handler hears it
    bool handled;
};

// The exception name is compared as a whole and in any case, the account name as a case-sensitive
// prefix. So notify_script_exception2 is unknown and luminternalaccountapi.login is an account
// message, but LumInternalAccountApi is not.
const NameCase kNames[] = {
    {"exception_exact", "notify_script_exception", true, false, true},
    {"exception_other_case", "Notify_Script_EXCEPTION", true, false, true},
    {"exception_name_is_not_a_prefix", "notify_script_exception2", false, false, false},
    {"focused_node", "ClientRenderer.FocusedNodeChanged", false, false, false},
    {"focused_node_other_case", "clientrenderer.focusednodechanged", false, false, false},
    {"account_exact", "luminternalaccountapi", false, true, true},
    {"account_prefix", "luminternalaccountapi.login", false, true, true},
    {"account_other_case", "LumInternalAccountApi", false, false, false},
    {"account_inside", "x.luminternalaccountapi", false, false, false},
    {"unknown", "something_else", false, false, false},
};

class MessageNames : public vtest::EngineLayoutTableTest<NameCase> {};

// The handler against a live web view, called as the engine calls it.
struct AttachedHandler {
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    vbase::qz_comptr<VxCefHandlerObject> handler = adopt(vtest::newHandler());
    vtest::RecordingBrowser *browser = nullptr;
    // Owns the fake browser; the plain pointer above refers to the same object and adds no
    // reference.
    vbase::qz_comptr<vtest::RecordingBrowser> browserHeld = vtest::makeFake<vtest::RecordingBrowser>();
    QVector<VxWebViewJavaScriptException> heard;

    AttachedHandler()
    {
        // The slot connected below captures this. The address stays right because the unique_ptr
        // member and the declared destructor rule out copying and moving the struct.
        browser = browserHeld.get();
        handler->SetQtCefProxy(view->webViewPrivate()->proxy());
        QObject::connect(view.get(), &VxCefWebView::javascriptException,
                         [this](const VxWebViewJavaScriptException &e) { heard.push_back(e); });
    }
    // Cuts the link to the view while both are still whole; the members are destroyed after this
    // body has run.
    ~AttachedHandler() { handler->SetQtCefProxy({}); }

    HRESULT receive(IJSApiCefFrame *frame, IJSApiCefProcessMessage *message, bool *handled)
    {
        HRESULT hr = E_NOTIMPL;
        // The handler expects these calls on engine thread 0. Going through here keeps the tests
        // from calling it on the Qt thread by mistake.
        vtest::runOnEngine(0, [&] {
            const int32_t source = 1;
            hr = handler->OnProcessMessageReceived(browser, frame, source, message, handled);
        });
        return hr;
    }
};

TEST_P(MessageNames, SortsByTheNameTable)
{
    const NameCase &c = tableCase();
    // The account side is complete and the frame lies on the account host for all rows, so the
    // message name alone decides the outcome.
    hostsim::setAccountSdkPresent(true);
    hostsim::setAccountUrl(kAccountUrl);
    AttachedHandler a;
    auto frame = adopt(hostsim::newSubFrame(0, 3, QStringLiteral("https://account.example.com/page")));
    auto message = adopt(hostsim::newProcessMessage(QLatin1String(c.message), {QStringLiteral("https://x.test/")}));
    const int accountBefore = hostsim::accountMessages().size();
    // Starts as the opposite of the expected value, so the handler has to write the flag in every
    // row, also where it answers false.
    bool handled = !c.handled;
    EXPECT_EQ(a.receive(frame.get(), message.get(), &handled), S_OK);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(a.heard.size(), c.exception ? 1 : 0);
    EXPECT_EQ(hostsim::accountMessages().size() - accountBefore, c.account ? 1 : 0);
    hostsim::setAccountSdkPresent(false);
    hostsim::setAccountUrl(QString());
}

VTEST_ENGINE_LAYOUTS_TABLE(MessageNames, kNames);

TEST_P(PageRequests, NullBrowserOrMessageIsRefused)
{
    AttachedHandler a;
    auto message = adopt(hostsim::newProcessMessage(QStringLiteral("notify_script_exception"), {}));
    bool handled = false;
    HRESULT noBrowser = E_NOTIMPL, noMessage = E_NOTIMPL;
    vtest::runOnEngine(0, [&] {
        noBrowser = a.handler->OnProcessMessageReceived(nullptr, nullptr, 1, message.get(), &handled);
        noMessage = a.handler->OnProcessMessageReceived(a.browser, nullptr, 1, nullptr, &handled);
    });
    // S_FALSE still passes a SUCCEEDED check, so a caller that needs to notice the refusal has to
    // compare with S_OK.
    EXPECT_EQ(noBrowser, S_FALSE);
    EXPECT_EQ(noMessage, S_FALSE);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(a.heard.isEmpty());
}

QVariantList nineteenValues()
{
    // The order is the one the handler reads by position: URL, message, source line, resource
    // name, then line number, start and end position, start and end column. Nine values and ten
    // stack entries make nineteen.
    QVariantList v{QStringLiteral("https://pages.test/app.js?x=1"), QStringLiteral("boom"),
                   QStringLiteral("throw 1;"), QStringLiteral("app.js"), 12, 3, 9, 4, 10};
    for (int i = 0; i < 10; ++i)
        v << QStringLiteral("frame %1").arg(i);
    return v;
}

TEST_P(PageRequests, ExceptionRecordFromAFullList)
{
    const auto r = send(QStringLiteral("notify_script_exception"), nineteenValues());
    EXPECT_EQ(r.result, S_OK);
    EXPECT_TRUE(r.handled);
    ASSERT_EQ(m_exceptions.size(), 1);
    const VxWebViewJavaScriptException &e = m_exceptions[0];
    EXPECT_EQ(e.url, QUrl(QStringLiteral("https://pages.test/app.js?x=1")));
    EXPECT_EQ(e.message, QStringLiteral("boom"));
    EXPECT_EQ(e.sourceLine, QStringLiteral("throw 1;"));
    EXPECT_EQ(e.scriptResourceName, QStringLiteral("app.js"));
    // The five numbers are all different, so two fields read from swapped positions would be
    // noticed.
    EXPECT_EQ((QVector<int>{e.lineNumber, e.startPosition, e.endPosition, e.startColumn, e.endColumn}),
              (QVector<int>{12, 3, 9, 4, 10}));
    ASSERT_EQ(e.stackTrace.size(), 10);
    EXPECT_EQ(e.stackTrace.first(), QStringLiteral("frame 0"));
    EXPECT_EQ(e.stackTrace.last(), QStringLiteral("frame 9"));
}

struct ExceptionCase {
    const char *name;
    QVariantList values;
    QString message;
    int lineNumber;
    QString firstStackEntry;
};

TEST_P(PageRequests, ExceptionRecordFromShortLongOrWrongTypedLists)
{
    QVariantList longer = nineteenValues();
    longer << QStringLiteral("extra") << 7;
    // Missing or wrongly typed values leave their field at its default, and surplus ones are
    // ignored. Nothing is converted: in the wrong_types row the number 5 does not become the
    // message, the string "12" at index 4 does not become the line number, and 99 at index 9 does
    // not become a stack entry.
    const ExceptionCase cases[] = {
        {"three", {QStringLiteral("https://pages.test/"), QStringLiteral("short"), QStringLiteral("x")},
         QStringLiteral("short"), 0, QString()},
        {"wrong_types", {12, 5, QStringLiteral("s"), true, QStringLiteral("12"), 1.5, 0, 0, 0, 99},
         QString(), 0, QString()},
        {"longer", longer, QStringLiteral("boom"), 12, QStringLiteral("frame 0")},
        {"empty", {}, QString(), 0, QString()},
    };
    for (const ExceptionCase &c : cases) {
        // Emptied for each case, so that index 0 below is the record of this case and not of an
        // earlier one.
        m_exceptions.clear();
        send(QStringLiteral("notify_script_exception"), c.values);
        ASSERT_EQ(m_exceptions.size(), 1) << c.name;
        EXPECT_EQ(m_exceptions[0].message, c.message) << c.name;
        EXPECT_EQ(m_exceptions[0].lineNumber, c.lineNumber) << c.name;
        // The stack list has ten entries even for an empty message, padded with empty strings, so
        // a reader may index it without checking its size.
        EXPECT_EQ(m_exceptions[0].stackTrace.size(), 10) << c.name;
        EXPECT_EQ(m_exceptions[0].stackTrace.first(), c.firstStackEntry) << c.name;
    }
}

TEST_P(PageRequests, ExceptionAfterTheWidgetWentIsDropped)
{
    AttachedHandler a;
    // Kept so that the proxy outlives the view. The case under test is a proxy whose widget is
    // gone, which differs from having no proxy.
    const QSharedPointer<VxQtCefProxy> proxy = a.view->webViewPrivate()->proxy();
    a.view.reset();
    auto message = adopt(hostsim::newProcessMessage(QStringLiteral("notify_script_exception"), nineteenValues()));
    bool handled = false;
    EXPECT_EQ(a.receive(nullptr, message.get(), &handled), S_OK);
    // The name was recognised, so the message counts as handled although its record has nobody to
    // go to.
    EXPECT_TRUE(handled);
    vtest::pumpEvents();
    EXPECT_TRUE(a.heard.isEmpty());
}

TEST_P(PageRequests, FocusedNodeIsNeverHandled)
{
    // The result and the flag are separate answers: the message is accepted with S_OK while
    // handled stays false.
    const auto r = send(QStringLiteral("ClientRenderer.FocusedNodeChanged"), {true});
    EXPECT_EQ(r.result, S_OK);
    EXPECT_FALSE(r.handled);
}

// ---- account messages

struct SenderCase {
    const char *name;
    const char *frameUrl;
    bool taken;
};

// A sender passes if its scheme is https and its host is the account host or ends in it after a
// dot, in any case. evilaccount.example.com ends in the same letters but lacks the dot, and a name
// in front of @ is user information, so the host there is evil.net.
const SenderCase kSenders[] = {
    {"account_host", "https://account.example.com/api", true},
    {"subdomain", "https://id.account.example.com/", true},
    {"host_in_other_case", "https://ACCOUNT.example.com/", true},
    {"plain_http", "http://account.example.com/api", false},
    {"other_host", "https://evil.example.net/", false},
    {"suffix_without_dot", "https://evilaccount.example.com/", false},
    {"account_host_as_label", "https://account.example.com.evil.net/", false},
    {"account_host_as_user", "https://account.example.com@evil.net/", false},
    {"parent_domain", "https://example.com/", false},
    {"empty", "", false},
};

class AccountSenders : public vtest::EngineLayoutTableTest<SenderCase> {};

TEST_P(AccountSenders, OnlyTheAccountPagesSpeak)
{
    const SenderCase &c = tableCase();
    hostsim::setAccountSdkPresent(true);
    hostsim::setAccountUrl(kAccountUrl);
    hostsim::resetMessageControls();
    AttachedHandler a;
    auto frame = adopt(hostsim::newSubFrame(0, 5, QLatin1String(c.frameUrl)));
    auto message = adopt(hostsim::newProcessMessage(QStringLiteral("luminternalaccountapi.token"),
                                                    {QStringLiteral("payload")}));
    bool handled = !c.taken;
    EXPECT_EQ(a.receive(frame.get(), message.get(), &handled), S_OK);
    EXPECT_EQ(handled, c.taken);
    const auto heard = hostsim::accountMessages();
    ASSERT_EQ(heard.size(), c.taken ? 1 : 0);
    if (c.taken) {
        // The account handler is called on engine thread 0, which delivered the message, and not
        // on the Qt thread.
        EXPECT_EQ(heard[0].thread, 0);
        EXPECT_EQ(heard[0].name, QStringLiteral("luminternalaccountapi.token"));
    } else {
        // A refusal is still S_OK for the engine, so apart from the handled flag the log line is
        // its visible trace.
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("luminternalaccountapi.token refused")));
    }
    hostsim::setAccountSdkPresent(false);
    hostsim::setAccountUrl(QString());
}

VTEST_ENGINE_LAYOUTS_TABLE(AccountSenders, kSenders);

TEST_P(PageRequests, AccountMessageCarriesThePrivateOnlyWhileAlive)
{
    hostsim::setAccountSdkPresent(true);
    hostsim::setAccountUrl(kAccountUrl);
    AttachedHandler a;
    // Taken while the view lives. The handler is expected to append this decimal address to the
    // message's own arguments, which gives {1, address} below.
    const QString address = QString::number(reinterpret_cast<quintptr>(a.view->webViewPrivate()));
    auto frame = adopt(hostsim::newSubFrame(0, 5, QStringLiteral("https://account.example.com/")));
    auto alive = adopt(hostsim::newProcessMessage(QStringLiteral("luminternalaccountapi"), {1}));
    bool handled = false;
    hostsim::setAccountApiAnswer(false);
    EXPECT_EQ(a.receive(frame.get(), alive.get(), &handled), S_OK);
    EXPECT_FALSE(handled);  // the account handler's answer

    const QSharedPointer<VxQtCefProxy> proxy = a.view->webViewPrivate()->proxy();
    a.view.reset();
    // The answer is switched from false to true between the two messages, which shows that handled
    // is passed on from the account handler and is not fixed.
    hostsim::setAccountApiAnswer(true);
    auto gone = adopt(hostsim::newProcessMessage(QStringLiteral("luminternalaccountapi"), {1}));
    EXPECT_EQ(a.receive(frame.get(), gone.get(), &handled), S_OK);
    EXPECT_TRUE(handled);

    const auto heard = hostsim::accountMessages();
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].arguments, (QVariantList{1, address}));
    // After the view's end the message is still delivered, but without the address, which would
    // now point at a destroyed object.
    EXPECT_EQ(heard[1].arguments, (QVariantList{1}));
}

TEST_P(PageRequests, AccountMessageWithoutAHandlerFails)
{
    hostsim::setAccountUrl(kAccountUrl);
    // Each round takes away one piece: 0 the account SDK, 1 the account service, 2 the API
    // handler. The other two are present, so a single missing one must be enough for E_FAIL.
    for (int missing = 0; missing < 3; ++missing) {
        hostsim::setAccountSdkPresent(missing != 0);
        hostsim::setAccountServicePresent(missing != 1);
        hostsim::setAccountApiHandlerPresent(missing != 2);
        // The frame lies on the account host, so the message passes the sender check and the
        // failure must come from the missing piece.
        auto frame = adopt(hostsim::newSubFrame(m_browserId, 5, QStringLiteral("https://account.example.com/")));
        const auto r = send(QStringLiteral("luminternalaccountapi"), {}, frame.get());
        EXPECT_EQ(r.result, E_FAIL) << missing;
        EXPECT_FALSE(r.handled) << missing;
    }
    EXPECT_TRUE(hostsim::accountMessages().isEmpty());
}

// ---- script queries

// Runs fn on engine thread 0 while the Qt thread handles no events, so that
// nothing queued to the Qt side runs before fn returns.
void runOnEngineHoldingQt(bool qtLayout, const std::function<void()> &fn)
{
    if (qtLayout) {
        vtest::runOnEngine(0, fn);  // fn runs inside one event; queued work follows it
        return;
    }
    std::promise<void> done;
    // If the post fails, the function has to return here: set_value would never run, and the wait
    // below would not end.
    ASSERT_TRUE(vtest::postToEngine(0, [&] {
        fn();
        done.set_value();
    }));
    // Waiting on the future blocks the Qt thread without running its event loop, so whatever fn
    // queues to it stays queued until pumpEvents. The captures by reference remain valid because
    // this wait outlasts the task.
    done.get_future().wait();
    vtest::pumpEvents();
}

int coreQueries()
{
    int n = 0;
    // The record holds other calls to the core as well, so the size of the list would not do as a
    // count.
    for (const hostsim::HostCall &call : hostsim::lumJsCoreCalls())
        n += call.op == QLatin1String("HandleJSQuery");
    return n;
}

TEST_P(PageRequests, QueryIsAnsweredBeforeTheCoreSeesIt)
{
    hostsim::clearLumJsCoreCalls();
    const qz_stdptr<IJSApiCefMessageRouterBrowserSideHandler> handler(m_view->webViewPrivate()->cefHandler());
    ASSERT_TRUE(handler);
    auto callback = adopt(hostsim::newQueryCallback());
    HRESULT hr = E_NOTIMPL;
    int seenAtReturn = -1;
    int refsAtReturn = 0;
    runOnEngineHoldingQt(qtLayout(), [&] {
        // The two counts after this call are taken inside the task, because the Qt side may run as
        // soon as it ends.
        hr = handler->OnQuery(nullptr, nullptr, 1, QStringLiteral("{\"q\":1}"), false, callback.get());
        seenAtReturn = coreQueries();
        refsAtReturn = hostsim::fakeRefCountOf(callback.get());
    });
    // OnQuery answers 1 for a query it takes and 0 for one it does not, as in
    // QueryWithoutAProxyIsNotTaken. Read as an ordinary HRESULT, 1 would be S_FALSE.
    EXPECT_EQ(hr, 1);
    EXPECT_EQ(seenAtReturn, 0);
    // Without a reference of its own, the queued call could find the callback gone by the time the
    // Qt thread gets to it.
    EXPECT_EQ(refsAtReturn, 2);  // the invocation's copy
    settle();
    EXPECT_EQ(coreQueries(), 1);
    EXPECT_EQ(hostsim::fakeRefCountOf(callback.get()), 1);
}

TEST_P(PageRequests, QueryThroughTheRouterReachesTheCore)
{
    hostsim::clearLumJsCoreCalls();
    auto callback = adopt(hostsim::sendQuery(m_browserId, QStringLiteral("ping")));
    ASSERT_TRUE(callback);
    settle();
    EXPECT_EQ(lastCall().op, QStringLiteral("OnQuery"));
    EXPECT_EQ(lastCall().result, 1);
    const auto calls = hostsim::lumJsCoreCalls();
    ASSERT_EQ(coreQueries(), 1);
    // Argument 1 is the callback's address kept as a number, and argument 2 the request text.
    // value() gives an empty variant for a missing index, so a short list fails the comparison and
    // not the process.
    EXPECT_EQ(calls.last().args.value(1).value<quintptr>(), reinterpret_cast<quintptr>(callback.get()));
    EXPECT_EQ(calls.last().args.value(2).toString(), QStringLiteral("ping"));
    EXPECT_EQ(hostsim::fakeRefCountOf(callback.get()), 1);
    // The query text comes from the page and must stay out of the log.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("ping")));
}

TEST_P(PageRequests, QueryWithoutACoreIsCancelledOnce)
{
    hostsim::setLumJsCorePresent(false);
    auto callback = adopt(hostsim::sendQuery(m_browserId, QStringLiteral("ping")));
    settle();
    const hostsim::AnswerRecord r = hostsim::answersOf(callback.get());
    // OnQuery cannot report the missing core by its result, as the core is reached later from the
    // Qt thread. The callback is therefore cancelled, once, and then released.
    EXPECT_EQ(r.cancels, 1);
    EXPECT_EQ(r.continues, 0);
    EXPECT_EQ(hostsim::fakeRefCountOf(callback.get()), 1);
}

TEST_P(PageRequests, QueryWithoutAProxyIsNotTaken)
{
    vbase::qz_comptr<VxCefHandlerObject> handler = adopt(vtest::newHandler());
    auto callback = adopt(hostsim::newQueryCallback());
    HRESULT hr = E_NOTIMPL;
    vtest::runOnEngine(0, [&] { hr = handler->OnQuery(nullptr, nullptr, 1, QStringLiteral("q"), false, callback.get()); });
    // Without a proxy there is no Qt side to queue the query to. It is turned down at once, and
    // the handler neither keeps a reference to the callback nor answers it.
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(hostsim::fakeRefCountOf(callback.get()), 1);
    EXPECT_EQ(hostsim::answersOf(callback.get()).continues + hostsim::answersOf(callback.get()).cancels, 0);
}

VTEST_ENGINE_LAYOUTS(PageRequests);

} // namespace
