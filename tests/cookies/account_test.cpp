// The account component and the web view: the widget's domain check and
// helper notice, the functions handed over, logout clean-up and the login
// page of a signed-in user.

#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/cookies/cookie_support.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

namespace {

using cookietest::Answers;
using cookietest::cookie;

const QString kUrl = QStringLiteral("https://www.a.example/start");
const QString kAccountUrl = QStringLiteral("https://account.a.example");

// Adds the account component's simulated state to the live web view fixture. That state is set
// through free functions and belongs to no object, so whatever a test switches on has to be undone
// in TearDown or the next test would start with it.
class Account : public cookietest::LiveView {
protected:
    void SetUp() override
    {
        cookietest::LiveView::SetUp();
        hostsim::setAccountSdkPresent(true);
        hostsim::setAccountFeature(QStringLiteral("SecureLogin"), true);
        hostsim::setAccountUrl(kAccountUrl);
    }
    void TearDown() override
    {
        // The base tears down first, so the account state stays as the test left it until that is
        // done.
        cookietest::LiveView::TearDown();
        // Two of these switches are turned on by single tests and not by SetUp; clearing them here
        // also covers a test that stops early at a failed ASSERT.
        for (const char *f : {"SecureLogin", "ClearCookieAfterLogout", "IntercepWebviewLogin"})
            hostsim::setAccountFeature(QLatin1String(f), false);
        // Back to an account that is present but signed out, with an empty identity.
        hostsim::setCurrentAccount(true, false, QString());
        hostsim::setAccountSwitching(false);
        hostsim::setAccountSdkPresent(false);
    }
};

// The last field is the expected verdict, and it drives three checks at once: the mismatch log
// line, the number of new helper notices and the false answer.
struct DomainCase {
    const char *name;
    QString url;
    QString domain;
    bool set;
};

// The domain must be the URL's host or a parent of it at a label boundary,
// in the host's own (lower) case.
TEST_P(Account, DomainCheckOfTheWidget)
{
    // "xa.example" ends with the text "a.example", but the character before the match is "x" and
    // not a dot, so a plain suffix comparison would wrongly accept it. For an IPv6 host the
    // brackets count as part of the name.
    const DomainCase cases[] = {
        {"parent with dot", kUrl, QStringLiteral(".a.example"), true},
        {"same host", kUrl, QStringLiteral("www.a.example"), true},
        {"not at a label", QStringLiteral("https://xa.example/"), QStringLiteral("a.example"), false},
        {"other case", kUrl, QStringLiteral("WWW.A.Example"), false},
        {"parent in other case", kUrl, QStringLiteral(".A.example"), false},
        {"foreign", kUrl, QStringLiteral("b.example"), false},
        {"IPv6 bracketed", QStringLiteral("https://[::1]/"), QStringLiteral("[::1]"), true},
        {"IPv6 bare", QStringLiteral("https://[::1]/"), QStringLiteral("::1"), false},
    };
    open();
    for (const DomainCase &c : cases) {
        // The helper's list keeps growing from case to case, so each case compares sizes: one more
        // entry when the domain is accepted, none when it is refused.
        const QStringList helperBefore = hostsim::accountHelperCookies();
        // Shared with the callback by value, so the callback can still write to it if it runs
        // after this iteration has ended.
        auto answers = std::make_shared<Answers>();
        hostsim::clearLog();
        web()->setCookie(c.url, cookie("sid", "secret-v", c.domain),
                         [answers](bool ok) { answers->add(ok ? QStringLiteral("t") : QStringLiteral("f")); });
        ASSERT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; })) << c.name;
        // The first answer has already come; draining the engine and the event queue gives a
        // second, duplicate answer the time to show up before the count is checked.
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(answers->count(), 1) << c.name;
        EXPECT_EQ(hostsim::logContains(QStringLiteral("not match url")), !c.set) << c.name;
        EXPECT_EQ(hostsim::accountHelperCookies().size() - helperBefore.size(), c.set ? 1 : 0) << c.name;
        // For an accepted domain only the single answer is checked, not its value.
        if (!c.set) {
            EXPECT_EQ(answers->answers.value(0), QStringLiteral("f")) << c.name;
        }
    }
    // The helper hears of the cookie, but no entry may contain its value.
    EXPECT_TRUE(hostsim::accountHelperCookies().filter(QStringLiteral("secret-v")).isEmpty());
}

// Creation and attachment hand the three functions over; they act on the
// view while it lives and on nothing afterwards.
TEST_P(Account, FunctionsHandedOverActOnTheView)
{
    // Calls are counted as a difference, since the counter may already stand above zero.
    const int before = hostsim::authAttachCalls();
    open();
    EXPECT_EQ(hostsim::authAttachCalls() - before, 2) << "creation and attachment";
    EXPECT_EQ(hostsim::authAttachedOwner(), view->webViewPrivate());

    ASSERT_TRUE(hostsim::callAuthSetCookie(kUrl, cookie("auth", "tok", QStringLiteral(".a.example"))));
    // The call's return value does not show that the cookie is stored yet, so the engine has to go
    // idle before the store is read. The same holds for the script and the deletion below.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(retrieve(kUrl), QStringLiteral("1:auth"));
    ASSERT_TRUE(hostsim::callAuthRunScript(QStringLiteral("signIn()")));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createdBrowsers().last().scripts.contains(QStringLiteral("signIn()")));
    ASSERT_TRUE(hostsim::callAuthDeleteCookies(kUrl, QStringLiteral("auth")));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(retrieve(kUrl), QStringLiteral("0:"));

    close();
    // The same arguments succeeded above, so the refusal comes from the closed view alone.
    EXPECT_FALSE(hostsim::callAuthSetCookie(kUrl, cookie("auth", "tok", QStringLiteral(".a.example"))));
}

// Clean-up needs all four conditions: the switch on, no account switch under way, an account
// present and that account signed out. The first row meets them all and each later row breaks
// exactly one.
struct LogoutCase {
    const char *name;
    bool feature;
    bool switching;
    bool accountPresent;
    bool loggedIn;
    bool cleared;
};

// Logout takes the session cookie of every host and nothing else.
TEST_P(Account, LogoutMatrix)
{
    const LogoutCase cases[] = {
        {"logged out", true, false, true, false, true},
        {"switch off", false, false, true, false, false},
        {"switching", true, true, true, false, false},
        {"no account", true, false, false, false, false},
        {"still signed in", true, false, true, true, false},
    };
    open();
    for (const LogoutCase &c : cases) {
        // Every row starts from the same three cookies; without this, leftovers of the row before
        // would blur the result.
        web()->clearCookies();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        web()->setCookie(kUrl, cookie("orv_sid", "s1", QStringLiteral(".a.example")), {});
        web()->setCookie(QStringLiteral("https://b.c.example/"), cookie("orv_sid", "s2", QStringLiteral("b.c.example")), {});
        web()->setCookie(kUrl, cookie("keep", "k", QStringLiteral(".a.example")), {});
        ASSERT_TRUE(hostsim::waitEngineIdle());
        // The whole state is in place before the change signal goes out, because the signal is
        // what sets off the clean-up.
        hostsim::setAccountFeature(QStringLiteral("ClearCookieAfterLogout"), c.feature);
        hostsim::setAccountSwitching(c.switching);
        hostsim::setCurrentAccount(c.accountPresent, c.loggedIn, QStringLiteral("acc-1"));
        hostsim::emitCurrentAccountChanged();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        QStringList names = storedNames();
        // Sorted so that the order of the store does not matter; the expected list below is
        // written in sorted order. A cookie set with the domain "b.c.example" is listed with a
        // leading dot.
        names.sort();
        const QStringList all{"keep@.a.example/", "orv_sid@.a.example/", "orv_sid@.b.c.example/"};
        EXPECT_EQ(names, c.cleared ? QStringList{"keep@.a.example/"} : all) << c.name;
    }
}

// The login page of a signed-in user is stopped and the wanted page loads
// again with the cookies; when it leads to the login page once more for the
// same identity, that page loads.
TEST_P(Account, LoginPageOfASignedInUserIsIntercepted)
{
    hostsim::setAccountFeature(QStringLiteral("IntercepWebviewLogin"), true);
    hostsim::setCurrentAccount(true, true, QStringLiteral("acc-7"));
    open();
    const QString login = kAccountUrl + QStringLiteral("/vesplogin?next=1");
    const QString wanted = QStringLiteral("https://www.a.example/wanted");
    // The redirect stays in force for both loads, giving this path: wanted, login (stopped),
    // wanted again, login (loads). Hence two loads of the wanted page but just one start of the
    // login page.
    hostsim::ScriptedPage redirect;
    redirect.redirectTo = login;
    hostsim::scriptPage(wanted, redirect);
    QStringList starts;
    QObject::connect(view.get(), &VxCefWebView::loadStart, view.get(),
                     [&](VxWebViewFrame *frame) { starts << (frame ? frame->getUrl() : QString()); });
    const int attachBefore = hostsim::authAttachCalls();
    web()->navigate(wanted);
    // A stopped login page reports no start, so seeing one means the second round has been
    // reached.
    ASSERT_TRUE(vtest::waitUntil([&] { return starts.contains(login); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    hostsim::clearScriptedPages();

    EXPECT_EQ(hostsim::createdBrowsers().last().loadedUrls.count(wanted), 2) << "the wanted page again";
    EXPECT_EQ(starts.count(login), 1) << "the first login page was stopped";
    EXPECT_EQ(hostsim::authAttachCalls() - attachBefore, 1);
    // Earlier events may be in the list, so the last two are taken, after making sure there are
    // two. The older carries result 1 and the login URL, the newer result 0 and the wanted URL.
    const auto events = hostsim::accountEvents();
    ASSERT_GE(events.size(), 2);
    const auto first = events.at(events.size() - 2);
    const auto second = events.last();
    EXPECT_EQ(first.name, QStringLiteral("account_webview_loginfail"));
    EXPECT_EQ(first.values.value(QStringLiteral("result")).toString(), QStringLiteral("1"));
    EXPECT_EQ(first.values.value(QStringLiteral("webview_url")).toString(), login);
    EXPECT_EQ(second.values.value(QStringLiteral("result")).toString(), QStringLiteral("0"));
    EXPECT_EQ(second.values.value(QStringLiteral("webview_url")).toString(), wanted);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("intercepWebviewLogin already intercep")));
}

// Signed out, or with the switch off, the login page simply loads.
TEST_P(Account, LoginPageLoadsWhenNotSignedInOrSwitchedOff)
{
    const QString login = kAccountUrl + QStringLiteral("/vesplogin");
    open();
    // Each pass lacks one condition: first the switch is on but the user is signed out, then the
    // user is signed in but the switch is off.
    for (bool signedIn : {false, true}) {
        hostsim::setAccountFeature(QStringLiteral("IntercepWebviewLogin"), !signedIn);
        hostsim::setCurrentAccount(true, signedIn, QStringLiteral("acc-8"));
        const int eventsBefore = hostsim::accountEvents().size();
        QStringList starts;
        const auto connection = QObject::connect(view.get(), &VxCefWebView::loadStart, view.get(),
                                                 [&](VxWebViewFrame *frame) { starts << (frame ? frame->getUrl() : QString()); });
        web()->navigate(login);
        ASSERT_TRUE(vtest::waitUntil([&] { return starts.contains(login); })) << signedIn;
        // The list dies with this iteration while the view lives on, so the lambda holding a
        // reference to it must be disconnected first.
        QObject::disconnect(connection);
        EXPECT_EQ(hostsim::accountEvents().size(), eventsBefore) << signedIn;
    }
}

// Cookie values and proxy credentials the tests used are in no log line.
TEST_P(Account, NoSecretInTheLog)
{
    open();
    // Three cookies take different routes: a matching domain, a foreign domain, and a Secure
    // cookie on a plain http URL. Each value has its own number but shares the prefix searched for
    // below.
    web()->setCookie(kUrl, cookie("sid", "VALUE-SECRET-1", QStringLiteral(".a.example")), [](bool) {});
    web()->setCookie(kUrl, cookie("bad", "VALUE-SECRET-2", QStringLiteral("b.example")), [](bool) {});
    web()->setCookie(QStringLiteral("http://www.a.example/"), [] {
        QNetworkCookie c = cookie("sec", "VALUE-SECRET-3", QStringLiteral(".a.example"));
        c.setSecure(true);
        return c;
    }(), [](bool) {});
    web()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("p.a.example"), 8080,
                                  QStringLiteral("USER-SECRET"), QStringLiteral("PASS-SECRET")));
    // Reading the cookies back brings the retrieval path into the check as well.
    retrieve(kUrl);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    for (const char *secret : {"VALUE-SECRET", "USER-SECRET", "PASS-SECRET"})
        EXPECT_FALSE(hostsim::logContains(QLatin1String(secret))) << secret;
    // The recorded engine calls must not show the secrets either; "SECRET" is common to all the
    // values used. A failure prints only the operation's name, not the detail.
    for (const hostsim::FakeCall &call : hostsim::fakeCallsOf(context()))
        EXPECT_FALSE(call.detail.contains(QStringLiteral("SECRET"))) << call.op.toStdString();
}

// Tests written with TEST_P run only once their suite is instantiated with parameters.
VTEST_ENGINE_LAYOUTS(Account);

} // namespace
