// External protocols and certificate errors of the client handler: what a
// page URL makes the host's shell open, and what a refused certificate
// leaves behind.
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_shell.h"
#include "hostsim/testing_win32.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace {

// The feature bit behind the table's feature column. With it on, REDIV URLs are rewritten and a
// plain launch uses show command 0 instead of the registered one.
constexpr uint64_t kDocumentCentre = 0x40000;

// One row of the launch table: what is registered and switched on, the URL, and then what must
// come out. The launch flag and the target are separate because a URL can reach the check and
// still be refused.
struct LaunchCase {
    const char *name;
    QStringList schemes;
    bool feature;
    QString url;
    // Compared with the final target, so for a rewritten URL this is the rewritten text, as in the
    // CloudServiceRefused row.
    QString refusedTarget;  // the URL check refuses exactly this
    // expected
    bool launched;
    QString target;  // empty: nothing reached the URL check
    // Read only when the row launches something.
    int show;
};

const LaunchCase kLaunchCases[] = {
    {"Empty", {QStringLiteral("tel")}, false, QString(), QString(), false, QString(), 0},
    {"NotRegistered", {QStringLiteral("tel")}, false, QStringLiteral("mailto:a@b"), QString(), false, QString(), 0},
    {"OtherCase", {QStringLiteral("tel")}, false, QStringLiteral("TEL:123"), QString(), false, QString(), 0},
    {"PlainWithShowCommand", {QStringLiteral("tel")}, false, QStringLiteral("tel:123"), QString(), true,
     QStringLiteral("tel:123"), 3},
    {"PlainWithFeatureShowsZero", {QStringLiteral("tel")}, true, QStringLiteral("tel:123"), QString(), true,
     QStringLiteral("tel:123"), 0},
    {"CheckRefuses", {QStringLiteral("tel")}, false, QStringLiteral("tel:123"), QStringLiteral("tel:123"), false,
     QStringLiteral("tel:123"), 0},
    {"DocumentCentreEncodesTheWholeUrl", {QStringLiteral("REDIV"), QStringLiteral("rovudivovere")}, true,
     QStringLiteral("REDIV://open?a=1&type=x"), QString(), true,
     QStringLiteral("rovudivovere:////type=habcommand&params=REDIV%3A%2F%2Fopen%3Fa%3D1%26type%3Dx"), 0},
    {"DocumentCentreSchemeMissing", {QStringLiteral("REDIV")}, true, QStringLiteral("REDIV://open"), QString(), true,
     QStringLiteral("REDIV://open"), 0},
    {"PrivateNeedsItsOwnSchemeRegistered", {QStringLiteral("lumxz"), QStringLiteral("rovudivovere")}, true,
     QStringLiteral("REDIV://open"), QString(), false, QString(), 0},
    {"CloudServiceBase64", {QStringLiteral("habx"), QStringLiteral("rodizar")}, false, QStringLiteral("habx:go"),
     QString(), true, QStringLiteral("rodizar://type=habcommand&params=") + QString::fromLatin1(QByteArray("habx:go").toBase64()), 0},
    {"CloudServiceRefused", {QStringLiteral("habx"), QStringLiteral("rodizar")}, false, QStringLiteral("habx:go"),
     QStringLiteral("rodizar://type=habcommand&params=") + QString::fromLatin1(QByteArray("habx:go").toBase64()),
     false, QStringLiteral("rodizar://type=habcommand&params=") + QString::fromLatin1(QByteArray("habx:go").toBase64()), 0},
    {"PrivateWithoutRewriteUsesItsShowCommand", {QStringLiteral("habx")}, false, QStringLiteral("habx:go"), QString(),
     true, QStringLiteral("habx:go"), 2},
    {"HostileCharactersStayOneArgument", {QStringLiteral("tel")}, false,
     QStringLiteral("tel:1 \"--x\" <a>|b^c\n'd"), QString(), true,
     QStringLiteral("tel:1%20%22--x%22%20%3Ca%3E%7Cb%5Ec%0A%27d"), 3},
};

class OpenExternalProtocol : public ::testing::TestWithParam<LaunchCase> {
protected:
    // The shell controls, launch records and feature bits belong to the simulator and not to the
    // handler, so they would carry over from one row to the next.
    void SetUp() override
    {
        hostsim::resetShellControls();
        win32model::clearShellExecuteRecords();
        hostsim::setSupportedFeatures(0);
    }
    void TearDown() override
    {
        hostsim::resetShellControls();
        hostsim::setSupportedFeatures(0);
    }
};

TEST_P(OpenExternalProtocol, Table)
{
    const LaunchCase &c = GetParam();
    VxCefHandlerObject *h = vtest::newHandler();
    for (const QString &scheme : c.schemes)
        h->AddReliableProtocol(scheme);
    h->SetSchemeShowCommand(QStringLiteral("tel"), 3);
    // A second entry that differs only in case. The plain row still expects 3, so the lookup must
    // not fold case: if it did, this later 9 would replace the 3.
    h->SetSchemeShowCommand(QStringLiteral("TEL"), 9);
    h->SetSchemeShowCommand(QStringLiteral("habx"), 2);
    hostsim::setSupportedFeatures(c.feature ? kDocumentCentre : 0);
    // Set only for rows that name a target; in the others the check lets the URL through.
    if (!c.refusedTarget.isEmpty())
        hostsim::setUrlCheckRefuses(c.refusedTarget, true);

    EXPECT_EQ(h->openExternalProtocol(c.url), c.launched);

    // The check sees the final target, once, and a URL whose scheme is not registered does not get
    // that far.
    EXPECT_EQ(hostsim::urlChecks(), c.target.isEmpty() ? QStringList() : QStringList{c.target});
    const auto shell = win32model::shellExecuteRecords();
    // Asserted because the record is indexed below. A refused URL must leave no shell call at all.
    ASSERT_EQ(int(shell.size()), c.launched ? 1 : 0);
    if (c.launched) {
        EXPECT_EQ(QString::fromStdWString(shell[0].file), c.target);
        EXPECT_EQ(shell[0].showCommand, c.show);
        // The launch names no owner window.
        EXPECT_EQ(shell[0].window, nullptr);
        // Empty strings, never null, and no parameters built from the page.
        EXPECT_TRUE(shell[0].operation.empty() && shell[0].parameters.empty() && shell[0].directory.empty());
        EXPECT_FALSE(shell[0].operationNull || shell[0].parametersNull || shell[0].directoryNull);
    }
    h->Release();
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OpenExternalProtocol, ::testing::ValuesIn(kLaunchCases),
                         [](const ::testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

TEST(ReliableProtocols, SchemesOutsideTheSyntaxAreRefusedAndLogged)
{
    VxCefHandlerObject *h = vtest::newHandler();
    hostsim::clearLog();
    // Each value breaks the scheme syntax in its own way: empty, a leading digit, a space, a
    // colon, a letter outside ASCII, and a whole URL.
    for (const QString &bad : {QString(), QStringLiteral("1tel"), QStringLiteral("te l"), QStringLiteral("tel:"),
                               QStringLiteral("t\u00e9l"), QStringLiteral("https://pages.test/a")}) {
        h->AddReliableProtocol(bad);
        h->SetSchemeShowCommand(bad, 4);
        EXPECT_FALSE(h->IsReliableProtocol(bad));
    }
    // One line for each of the six values, the empty one included.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("AddReliableProtocol refused")).size(), 6);
    // Accepted, it would have made a web page a shell launch.
    EXPECT_FALSE(h->isAllowedExternalProtocol(QStringLiteral("https://pages.test/a:b")));
    // The text before the colon is empty, and an empty scheme could not be registered above.
    EXPECT_FALSE(h->isAllowedExternalProtocol(QStringLiteral(":x")));
    // A show command is only looked up by a registered scheme; any text is kept.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("SetSchemeShowCommand refused")).isEmpty());
    // Uses every kind of character a scheme may have after its first letter: letters, digits,
    // plus, hyphen and dot.
    h->AddReliableProtocol(QStringLiteral("x-app.v2+go"));
    EXPECT_TRUE(h->isAllowedExternalProtocol(QStringLiteral("x-app.v2+go:1")));
    // The text equals a registered scheme, but without a colon it is not a URL with that scheme.
    EXPECT_FALSE(h->isAllowedExternalProtocol(QStringLiteral("x-app.v2+go")));
    h->Release();
}

// ---- through the engine

class ProtocolsEngine : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::resetShellControls();
        win32model::clearShellExecuteRecords();
        view = vtest::makeWebView();
        view->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        // The browser is created on other threads, so the tests may start only when the view has
        // it, the engine has no work left and the queued signals are delivered.
        ASSERT_TRUE(vtest::waitUntil([&] { return view->isBrowserCreated(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
    }
    void TearDown() override
    {
        // The view goes first, and the wait lets its browser finish closing before the controls
        // and scripted pages it may still use are reset. The thread check comes after that, so it
        // covers the closing too.
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        hostsim::resetShellControls();
        hostsim::clearScriptedPages();
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        vtest::EngineLayoutTest::TearDown();
    }
    // Fetched anew on each call through the private's test access, so it always belongs to the
    // current view.
    VxCefHandler *handler() { return static_cast<VxCefHandler *>(vtest::Access::handler(view->webViewPrivate())); }

    const QString kStart = QStringLiteral("https://cert.test/start");
    std::unique_ptr<VxCefWebView> view;
};

// An unknown scheme reaches protocol execution on thread 5; the engine is
// never let run it itself, and the handler launches it only on store builds.
TEST_P(ProtocolsEngine, UnknownSchemeReachesProtocolExecution)
{
    view->addReliableProtocol(QStringLiteral("vxapp"));
    for (bool uwp : {false, true}) {
        SCOPED_TRACE(uwp);
        hostsim::setUwpVersion(uwp);
        win32model::clearShellExecuteRecords();
        // Records pile up over both rounds, so the wait below looks for one more than there were
        // before this navigation.
        const int before = hostsim::protocolExecutions().size();
        view->navigate(QStringLiteral("weird:thing"));
        ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::protocolExecutions().size() > before; }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        const hostsim::ProtocolExecutionRecord r = hostsim::protocolExecutions().constLast();
        EXPECT_EQ(r.thread, 5);
        EXPECT_FALSE(r.allowOsExecution);
        // Not a reliable protocol: nothing launched, even on store builds.
        EXPECT_TRUE(win32model::shellExecuteRecords().empty());
    }
}

// A scheme added while the browser lives reaches it as a one-element list;
// a browser without its extension is told nothing, the handler still knows it.
TEST_P(ProtocolsEngine, AReliableProtocolReachesTheLiveBrowser)
{
    // value(0) gives an empty record instead of failing when no browser was created, and the
    // assertion after it catches that.
    IJSApiCefBrowser *browser = hostsim::createdBrowsers().value(0).browser;
    ASSERT_TRUE(browser);
    // Collects the text of each AddReliableProtocols call, one entry per call. Separate entries
    // "vxapp" and "tel" show that an addition sends only the new scheme and not the whole list so
    // far.
    const auto told = [browser] {
        QStringList lists;
        for (const hostsim::FakeCall &call : hostsim::fakeCallsOf(browser)) {
            if (call.op == QLatin1String("AddReliableProtocols"))
                lists << call.detail;
        }
        return lists;
    };
    view->addReliableProtocol(QStringLiteral("vxapp"));
    view->addReliableProtocol(QStringLiteral("tel"));
    EXPECT_EQ(told(), (QStringList{QStringLiteral("vxapp"), QStringLiteral("tel")}));

    // Affects the simulator as a whole, so it is switched back right after the one call that must
    // find no extension.
    hostsim::setExtensionAnswered(hostsim::Extension::Browser, false);
    view->addReliableProtocol(QStringLiteral("mailto"));
    hostsim::setExtensionAnswered(hostsim::Extension::Browser, true);
    // Still the two from before: "mailto" was not sent to the browser.
    EXPECT_EQ(told().size(), 2);
    EXPECT_TRUE(handler()->isAllowedExternalProtocol(QStringLiteral("mailto:a@b")));
}

// Goes through three states of one view: errors refused, entries recorded by hand, and errors
// ignored. The order matters, because the setting stays on once it is made and the earlier parts
// rely on its being off.
TEST_P(ProtocolsEngine, CertificateErrors)
{
    const QString bad = QStringLiteral("https://badcert.test/page");
    hostsim::ScriptedPage page;
    // The warning must repeat this code as a number and the two status bits below as names joined
    // with a bar.
    page.certError = -202;
    page.certStatus = 0x1 | 0x4;
    // The line break must not reach the log as it is, or a certificate could start a log line of
    // its own.
    page.certSubject = QStringLiteral("evil\nname");
    page.certIssuer = QStringLiteral("Issuer");
    hostsim::scriptPage(bad, page);
    int reported = 0;
    // Counts the load errors the host would see; the aborted load must leave it at zero.
    QObject::connect(view.get(), &VxCefWebView::loadError,
                     [&](bool, qlonglong, const QString &, const QString &, int) { ++reported; });
    hostsim::clearLog();

    // Refused: recorded, logged with controls escaped; nothing vetoed the
    // navigation, so the abort is not reported, and it uses up the entry.
    view->navigate(bad);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    const auto warnings = hostsim::findLog(QStringLiteral("OnCertificateError, cert_error=-202"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].message.contains(
        QStringLiteral("certStatus=CERT_STATUS_COMMON_NAME_INVALID|CERT_STATUS_AUTHORITY_INVALID")));
    EXPECT_FALSE(warnings[0].message.contains(QLatin1Char('\n')));
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(handler()->certificateErrorCount(bad), 0);  // taken by the aborted load

    // Two errors for one URL before any abort: two entries, newest first.
    handler()->recordCertificateError(bad, -201);
    handler()->recordCertificateError(bad, -200);
    EXPECT_EQ(handler()->certificateErrorCount(bad), 2);
    int code = 0;
    // Taking an entry also removes it, so the second call for the same URL gets the older code,
    // -201 after -200.
    ASSERT_TRUE(handler()->takeCertificateError(bad, &code));
    EXPECT_EQ(code, -200);
    ASSERT_TRUE(handler()->takeCertificateError(bad, &code));
    EXPECT_EQ(code, -201);

    // Ignored: continued, nothing recorded, one warning for the host.
    view->setIgnoreCertificateErrors(true);
    hostsim::clearLog();
    hostsim::clearLoadRecords();
    view->navigate(bad);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The second load of the same bad page must continue like the first but add no second warning.
    view->navigate(bad);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(handler()->certificateErrorCount(bad), 0);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnCertificateError ignored")).size(), 1);
    // Asserted because constLast needs a list that is not empty.
    ASSERT_FALSE(hostsim::loadRecords().isEmpty());
    EXPECT_FALSE(hostsim::loadRecords().constLast().cancelled);
}

TEST_P(ProtocolsEngine, CertificateMapKeepsTheNewest)
{
    // Ten entries more than the map may hold, each for a URL of its own, so the ten oldest have to
    // go.
    for (int i = 0; i < VxCefHandler::kMaxCertificateErrors + 10; ++i)
        handler()->recordCertificateError(QStringLiteral("https://c.test/%1").arg(i), -200);
    EXPECT_EQ(handler()->certificateErrorCount(QStringLiteral("https://c.test/0")), 0);
    // With a limit of 256 the loop ends at 265, so this is the newest entry. A smaller limit would
    // end the loop earlier and this URL would not be recorded, so the number depends on the
    // constant.
    EXPECT_EQ(handler()->certificateErrorCount(QStringLiteral("https://c.test/265")), 1);
}

// Gives the parameterised tests above their layouts; without an instantiation they would not run.
VTEST_ENGINE_LAYOUTS(ProtocolsEngine);

} // namespace
