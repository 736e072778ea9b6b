// A host's run with secrets in URLs, titles, proxy credentials, cookies and
// scripts: no log line carries one, nor a value past its size.
#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Every secret carries the marker, so one search finds them all.
const QString kMarker = QStringLiteral("SECRET");
const QString kStart = QStringLiteral("https://alice:pwSECRET@pages.test/login?token=SECRET#SECRET");
const QString kRedirecting = QStringLiteral("https://pages.test/sso?ticket=SECRET");
const QString kLanding = QStringLiteral("https://bob:SECRET@pages.test/landing?code=SECRET");
const QString kUntitled = QStringLiteral("https://dave:SECRET@pages.test/untitled#SECRET");
const QString kBroken = QStringLiteral("https://pages.test/broken?session=SECRET");
// A title with a space and a bad escape is still read as holding a URL.
const QString kLandingTitle = QStringLiteral("Signed in https://carol:SECRET x@pages.test/%zz?t=SECRET");

class LogScanTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::setLogEcho(false);
        struct Page {
            QString url, title, redirectTo;
            int errorCode;
        };
        for (const Page &p : {Page{kStart, QStringLiteral("Login"), QString(), 0}, Page{kRedirecting, QString(), kLanding, 0},
                              Page{kLanding, kLandingTitle, QString(), 0}, Page{kBroken, QString(), QString(), -105}}) {
            hostsim::ScriptedPage page;
            page.title = p.title;
            page.redirectTo = p.redirectTo;
            page.errorCode = p.errorCode;
            page.errorText = p.errorCode ? QStringLiteral("ERR_NAME_NOT_RESOLVED") : QString();
            hostsim::scriptPage(p.url, page);
        }
    }

    void TearDown() override
    {
        vtest::EngineLayoutTest::TearDown();
        hostsim::setLogEcho(true);
    }

    // A view made as the host makes it, counting finished and failed loads.
    static std::unique_ptr<VxCefWebView> countingView(int &loads)
    {
        std::unique_ptr<VxCefWebView> view(
            static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
        if (view) {
            QObject::connect(view.get(), &VxCefWebView::loadFinished, [&loads](bool) { ++loads; });
            QObject::connect(view.get(), &VxCefWebView::loadError, [&loads] { ++loads; });
        }
        return view;
    }

    QTemporaryDir m_profile;
};

// A URL in the line that kept user-info, a query or a fragment.
const QRegularExpression kLeakyUrl(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://([^/\\\\ ]*@|[^ ]*[?#])"));

TEST_P(LogScanTest, NoLineCarriesASecretOrAnUncutValue)
{
    hostsim::clearLog();
    int loads = 0;
    std::unique_ptr<VxCefWebView> view = countingView(loads);
    ASSERT_TRUE(view);
    IVxWebView *web = view.get();

    web->invokeMainFrameJS(QStringLiteral("var password = 'SECRET-before';"));
    web->createBrowser(kStart, QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.test"), 3128,
                                             QStringLiteral("userSECRET"), QStringLiteral("pwSECRET")),
                       m_profile.path() + QStringLiteral("/cache"), m_profile.path() + QStringLiteral("/cookies"));
    ASSERT_TRUE(vtest::waitUntil([&] { return loads >= 1; }));
    web->invokeMainFrameJS(QStringLiteral("document.cookie = 'sid=SECRET-after';"));
    web->setCookie(kLanding, QNetworkCookie("sid", "SECRET-cookie"), [](bool) {});

    const QString huge = QStringLiteral("https://pages.test/big/") + QString(1024 * 1024, QLatin1Char('a'));
    const QStringList targets{kRedirecting, kUntitled, kBroken, huge, huge + QStringLiteral("?SECRET")};
    for (const QString &url : targets) {
        const int before = loads;
        web->navigate(url);
        ASSERT_TRUE(vtest::waitUntil([&] { return loads > before; })) << url.left(60).toStdString();
    }
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));

    const QVector<hostsim::LogLine> lines = hostsim::logLines();
    // The run reached the lines that matter, redacted.
    for (const char *expected : {"OnAddressChange: https://pages.test/landing", "OnTitleChange: Signed in https://",
                                 "OnTitleChange: https://pages.test/untitled", "failedUrl: https://pages.test/broken",
                                 "characters)"})
        EXPECT_TRUE(hostsim::logContains(QString::fromLatin1(expected))) << expected;
    int withUrl = 0;
    for (const hostsim::LogLine &line : lines) {
        const QString text = line.tag + QLatin1String(": ") + line.message;
        withUrl += text.contains(QLatin1String("://")) ? 1 : 0;
        EXPECT_FALSE(text.contains(kMarker)) << text.left(300).toStdString();
        EXPECT_FALSE(kLeakyUrl.match(text).hasMatch()) << text.left(300).toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.left(300).toStdString();
        EXPECT_LT(text.size(), 4 * 2048) << text.left(300).toStdString();
    }
    EXPECT_GT(withUrl, 20);
}

// A proxy host with user-info, and URLs whose authority a browser finds
// without "//": neither the host's lines nor the engine's keep the password.
TEST_P(LogScanTest, ProxyHostsAndAuthoritiesWithoutSlashesKeepNoUserInfo)
{
    const QString proxyHost = QStringLiteral("user:pwSECRET@p.test");
    const QStringList targets{QStringLiteral("https:\\\\u:pwSECRET@pages.test/a"),
                              QStringLiteral("https:/u:pwSECRET@pages.test/b"),
                              QStringLiteral("https:u:pwSECRET@pages.test/c"),
                              QStringLiteral("https:/\t/u:pwSECRET@pages.test/d")};
    hostsim::clearLog();
    int loads = 0;
    std::unique_ptr<VxCefWebView> view = countingView(loads);
    ASSERT_TRUE(view);
    IVxWebView *web = view.get();
    web->createBrowser(targets.first(), QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, 8080),
                       m_profile.path() + QStringLiteral("/cache"), m_profile.path() + QStringLiteral("/cookies"));
    ASSERT_TRUE(vtest::waitUntil([&] { return loads >= 1; }));
    web->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, 8080));
    for (const QString &url : targets.mid(1)) {
        const int before = loads;
        web->navigate(url);
        ASSERT_TRUE(vtest::waitUntil([&] { return loads > before; })) << url.toStdString();
    }
    ASSERT_TRUE(hostsim::waitEngineIdle());
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));

    for (const char *expected : {"initRequestContext refused proxy host: p.test", "ApplyNetworkProxy refused host: p.test",
                                 "navigate :https:/pages.test/b", "OnAddressChange: https:pages.test/c"})
        EXPECT_TRUE(hostsim::logContains(QString::fromLatin1(expected))) << expected;
    for (const hostsim::LogLine &line : hostsim::logLines()) {
        const QString text = line.tag + QLatin1String(": ") + line.message;
        EXPECT_FALSE(text.contains(kMarker)) << text.left(300).toStdString();
    }
}

VTEST_ENGINE_LAYOUTS(LogScanTest);

} // namespace
