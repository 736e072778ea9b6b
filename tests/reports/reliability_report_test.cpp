// Network reliability events as the proxy sends them for finished resources.
#include "browserhost/vxqtcefproxy.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

namespace {

const QString kEvent = QStringLiteral("monitorcenter_network_web");

struct Load {
    QString url = QStringLiteral("https://res.example/a.js");
    int resourceType = 6;
    QString method = QStringLiteral("GET");
    int status = 1;
    int httpCode = 200;
    int netError = 0;
    QString ip = QStringLiteral("192.0.2.7");
    int port = 443;
    int durationMs = 12;
};

class ReliabilityReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostsim::clearDcEvents();
        view = vtest::makeWebView();
        view->setAppId(QStringLiteral("app"));
        proxy = view->webViewPrivate()->proxy();
    }
    void finish(const Load &l)
    {
        proxy->OnResourceLoadComplete(l.url, l.resourceType, l.method, l.status, l.httpCode, l.netError, l.ip, l.port,
                                      l.durationMs);
    }
    QVector<hostsim::DcEvent> events() const { return hostsim::dcPostedEvents(kEvent); }

    std::unique_ptr<VxCefWebView> view;
    QSharedPointer<VxQtCefProxy> proxy;
};

TEST_F(ReliabilityReport, SuccessIsSentWithTheTraceIdsAndVersions)
{
    win32model::setModuleVersion(L"libcef.dll", L"C:\\app\\libcef.dll", 120, 0, 1, 2);
    win32model::setModuleVersion(L"vcefwebview.dll", L"C:\\addons\\vcefwebview.dll", 3, 4, 5, 6);
    vtest::setPluginSetting(QStringLiteral("UrlTraceRate1_app_res.example"), true);
    hostsim::clearLog();
    finish(Load());
    const auto e = events();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].probability, 1);
    EXPECT_TRUE(e[0].flag);
    EXPECT_EQ(e[0].value1 + e[0].value2, 0u);
    const QVariantMap ids = view->getBrowserTraceIds();
    EXPECT_EQ(e[0].fields.value(QStringLiteral("result_type")), QLatin1String("1"));
    EXPECT_EQ(e[0].fields.value(QStringLiteral("sample_rate")), QLatin1String("1"));
    EXPECT_EQ(e[0].fields.value(QStringLiteral("plugin_ver")), QLatin1String("120.0.1.2|3.4.5.6"));
    EXPECT_EQ(e[0].fields.value(QStringLiteral("browserid")), ids.value(QStringLiteral("browserid")).toString());
    EXPECT_EQ(e[0].fields.value(QStringLiteral("pid")), ids.value(QStringLiteral("pid")).toString());
    EXPECT_FALSE(e[0].fields.contains(QStringLiteral("sessionid")));
    EXPECT_EQ(e[0].fields.value(QStringLiteral("host")), QLatin1String("res.example"));
    EXPECT_EQ(e[0].fields.value(QStringLiteral("duration")), QLatin1String("12"));
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("VxCefHandler::OnResourceLoadComplete")).isEmpty());
    // The record counted the completion first.
    EXPECT_EQ(view->webViewPrivate()->loadUrlTrace()->resourceCompleteCount, 1);
}

struct FailureCase {
    const char *name;
    int status, httpCode, netError, resourceType;
    bool sent;
};

TEST_F(ReliabilityReport, FailuresAreLoggedAndSentUnlessIgnored)
{
    vtest::setPluginSetting(QStringLiteral("LoadUrlTraceFailRate"), 0);
    const FailureCase cases[] = {
        {"failed status", 4, 200, 0, 6, true},
        {"redirect", 1, 302, 0, 6, true},
        {"2xx with error", 1, 204, -2, 6, true},
        {"name on the main frame", 4, -1, -105, 0, true},
        {"name on a sub-resource", 4, -1, -105, 6, false},
        {"connection failed", 4, -1, -104, 0, false},
    };
    for (const FailureCase &c : cases) {
        hostsim::clearDcEvents();
        hostsim::clearLog();
        Load l;
        l.status = c.status;
        l.httpCode = c.httpCode;
        l.netError = c.netError;
        l.resourceType = c.resourceType;
        finish(l);
        const auto warn = hostsim::findLog(QStringLiteral("VxCefHandler::OnResourceLoadComplete app"));
        ASSERT_EQ(warn.size(), 1) << c.name;
        EXPECT_EQ(warn[0].level, hostsim::LogLevel::Warning) << c.name;
        EXPECT_EQ(warn[0].message, QStringLiteral("host:192.0.2.7 port:443 status:%1 http code:%2 cef error code:%3 "
                                                  "duration:12 resource type:%4 method:GET url:https://res.example/a.js")
                                       .arg(c.status)
                                       .arg(c.httpCode)
                                       .arg(c.netError)
                                       .arg(c.resourceType))
            << c.name;
        const auto e = events();
        ASSERT_EQ(e.size(), c.sent ? 1 : 0) << c.name;
        if (c.sent) {
            // Rate 0 still sends, as one in a thousand.
            EXPECT_EQ(e[0].probability, 1000) << c.name;
            EXPECT_EQ(e[0].fields.value(QStringLiteral("sample_rate")), QLatin1String("0.001")) << c.name;
            EXPECT_EQ(e[0].fields.value(QStringLiteral("result_type")), QLatin1String("2")) << c.name;
        }
    }
}

TEST_F(ReliabilityReport, BlockedFailureIsStillLogged)
{
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockList"), QStringLiteral("app"));
    hostsim::clearLog();
    Load l;
    l.httpCode = 500;
    finish(l);
    finish(Load());
    EXPECT_EQ(hostsim::dcPostedCount(), 0);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("http code:500")).size(), 1);
}

TEST_F(ReliabilityReport, PlaceholdersInValuesStayText)
{
    hostsim::clearLog();
    Load l;
    l.ip = QStringLiteral("%2");
    l.method = QStringLiteral("%1%9");
    l.httpCode = 500;
    finish(l);
    const auto warn = hostsim::findLog(QStringLiteral("VxCefHandler::OnResourceLoadComplete app"));
    ASSERT_EQ(warn.size(), 1);
    EXPECT_TRUE(warn[0].message.startsWith(QLatin1String("host:%2 port:443 status:1 http code:500 ")));
    EXPECT_TRUE(warn[0].message.endsWith(QLatin1String("method:%1%9 url:https://res.example/a.js")));
}

TEST_F(ReliabilityReport, FirebaseAndUnpolishedClientSendNothing)
{
    hostsim::setDcInfoPolished(false);
    finish(Load());
    hostsim::setDcInfoPolished(true);
    finish(Load());
    EXPECT_EQ(events().size(), 1);

    hostsim::setProductValue(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform"), QStringLiteral("firebase"));
    finish(Load());
    EXPECT_EQ(events().size(), 2) << "the platform was read once, at the first report";
}

TEST(ReliabilityReportFirebase, NothingEverSent)
{
    hostsim::setProductValue(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform"), QStringLiteral("firebase"));
    auto view = vtest::makeWebView();
    hostsim::clearDcEvents();
    for (int i = 0; i < 3; ++i)
        view->webViewPrivate()->proxy()->OnResourceLoadComplete(QStringLiteral("https://x.example/"), 0,
                                                                QStringLiteral("GET"), 1, 200, 0, QString(), 0, 0);
    EXPECT_EQ(hostsim::dcPostedCount(), 0);
}

TEST_F(ReliabilityReport, GoneViewStopsAfterTheHandler)
{
    // A receiver of the private's work may destroy the view.
    QObject::connect(view.get(), &VxCefWebView::containerStateFailed, [] {});
    view.reset();
    finish(Load());
    EXPECT_EQ(hostsim::dcPostedCount(), 0);
}

TEST_F(ReliabilityReport, OneThousandMoreConstructNoSettingsUntilTheIntervalPasses)
{
    win32model::setTickCount(1000);
    vtest::setPluginSetting(QStringLiteral("ReliabiliyBlockListUpdateInterval"), 60000);
    Load failed;
    failed.httpCode = 404;
    finish(Load());
    finish(failed);
    const int before = hostsim::pluginsSettingsConstructions();
    for (int i = 0; i < 1000; ++i) {
        win32model::advanceTickCount(1);
        finish(i % 2 ? Load() : failed);
    }
    EXPECT_EQ(hostsim::pluginsSettingsConstructions(), before);
    EXPECT_EQ(hostsim::dcPostedCount(), 1002);
    win32model::advanceTickCount(60000);
    finish(Load());
    EXPECT_EQ(hostsim::pluginsSettingsConstructions(), before + 1) << "the block list, read again";
}

struct OddInput {
    const char *name;
    QString url;
    QString ip;
    int port;
    int duration;
    QString expectedUri;
    QString expectedHost;
};

TEST_F(ReliabilityReport, OddInputIsSentScrubbedWithoutCrash)
{
    const QString longPath = QStringLiteral("https://long.example/") + QString(64 * 1024, QLatin1Char('a'));
    const OddInput cases[] = {
        {"no host", QStringLiteral("about:blank"), QString(), 0, 0, QStringLiteral("about:blank"), QString()},
        {"ipv6", QStringLiteral("https://[::1]:8443/p?q=SECRET"), QStringLiteral("::1"), -1, -5,
         QStringLiteral("https://[::1]:8443/p"), QStringLiteral("::1")},
        {"user-info", QStringLiteral("https://u:hunter2@h.example:8443/p%3Fx?t=SECRET#f"), QString(), 8443, 1,
         QStringLiteral("https://h.example:8443/p%3Fx"), QStringLiteral("h.example")},
        {"64 KiB", longPath, QString(), 80, 1, QString(), QStringLiteral("long.example")},
        {"empty", QString(), QString(), 0, 0, QString(), QString()},
    };
    for (const OddInput &c : cases) {
        hostsim::clearDcEvents();
        hostsim::clearLog();
        Load l;
        l.url = c.url;
        l.ip = c.ip;
        l.port = c.port;
        l.durationMs = c.duration;
        l.httpCode = 500;
        finish(l);
        const auto e = events();
        ASSERT_EQ(e.size(), 1) << c.name;
        if (!c.expectedUri.isNull() || c.url.isEmpty())
            EXPECT_EQ(e[0].fields.value(QStringLiteral("uri")), c.expectedUri) << c.name;
        else
            EXPECT_LE(e[0].fields.value(QStringLiteral("uri")).size(), 2100) << c.name;
        EXPECT_EQ(e[0].fields.value(QStringLiteral("host")), c.expectedHost) << c.name;
        EXPECT_EQ(e[0].fields.value(QStringLiteral("duration")), QString::number(c.duration)) << c.name;
        for (const hostsim::LogLine &line : hostsim::logLines()) {
            EXPECT_LE(line.message.size(), 2600) << c.name;
            EXPECT_FALSE(line.message.contains(QLatin1String("SECRET"))) << c.name;
            EXPECT_FALSE(line.message.contains(QLatin1String("hunter2"))) << c.name;
        }
        for (const QString &v : e[0].fields) {
            EXPECT_FALSE(v.contains(QLatin1String("SECRET"))) << c.name;
            EXPECT_FALSE(v.contains(QLatin1String("hunter2"))) << c.name;
        }
    }
}

} // namespace
