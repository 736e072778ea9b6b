// No report and no log line keeps what a URL carries beyond its place:
// user-info, query and fragment (codes, tokens, session cookies).
#include "browserhost/vxqtcefproxy.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

namespace {

const char *const kUrls[] = {
    "https://u:hunter2@h.example:8443/p?t=SECRET#f",
    "https://h.example/p%3Fkeep?code=SECRET",
    "https://h.example/login#access_token=SECRET",
    "HTTPS://USER:hunter2@H.EXAMPLE/P?SID=SECRET",
    "https://[::1]:9/p?sessionid=SECRET",
    "https://user:hunter2@[2001:db8::1]/p",
    "https://h.example/next/https://u:hunter2@x.example/?cookie=SECRET",
    "https://u:hunter2@h.example\\p?SECRET",
    "//u:hunter2@h.example/p?SECRET",
    "javascript:alert('SECRET')",
    "https://h.example/?a=1&JSESSIONID=SECRET#SECRET",
};

bool clean(const QString &s)
{
    return !s.contains(QLatin1String("SECRET"), Qt::CaseInsensitive) && !s.contains(QLatin1String("hunter2"));
}

void expectCleanLogs(const char *url)
{
    for (const hostsim::LogLine &line : hostsim::logLines()) {
        EXPECT_TRUE(clean(line.tag)) << url << ": " << line.tag.toStdString();
        EXPECT_TRUE(clean(line.message)) << url << ": " << line.message.toStdString();
    }
}

void expectCleanEvents(const char *url)
{
    for (const hostsim::DcEvent &e : hostsim::dcPostedEvents()) {
        for (auto it = e.fields.constBegin(); it != e.fields.constEnd(); ++it)
            EXPECT_TRUE(clean(it.value())) << url << ": " << it.key().toStdString() << "=" << it.value().toStdString();
    }
}

TEST(ScrubBattery, LoadTraceEventAndItsLogs)
{
    vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate1"), QStringLiteral("app"));
    for (const char *raw : kUrls) {
        const QString url = QString::fromLatin1(raw);
        auto view = vtest::makeWebView();
        view->setAppId(QStringLiteral("app"));
        VxCefWebViewPrivate *d = view->webViewPrivate();
        hostsim::clearLog();
        hostsim::clearDcEvents();
        d->updateLoadUrlTrace(VCefLoadUrlTrace::OnBeforeBrowser, {{QStringLiteral("url"), url}});
        d->updateLoadUrlTrace(VCefLoadUrlTrace::OnBeforeBrowserRedirectUrl, {{QStringLiteral("url"), url}});
        d->updateLoadUrlTrace(VCefLoadUrlTrace::OnMainFrameLoadFinished,
                              {{QStringLiteral("mainFrameLoadedUrl"), url}, {QStringLiteral("httpCode"), 200}});
        d->updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadingStateChangeLoaded, {});
        EXPECT_TRUE(d->loadUrlTrace()->reported) << raw;
        const auto events = hostsim::dcPostedEvents(QStringLiteral("browser_cef_load_url_trace"));
        ASSERT_EQ(events.size(), 1) << raw;
        expectCleanEvents(raw);
        expectCleanLogs(raw);
    }
}

TEST(ScrubBattery, ReliabilityEventAndItsWarning)
{
    auto view = vtest::makeWebView();
    view->setAppId(QStringLiteral("app"));
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    for (const char *raw : kUrls) {
        hostsim::clearLog();
        hostsim::clearDcEvents();
        proxy->OnResourceLoadComplete(QString::fromLatin1(raw), 6, QStringLiteral("POST"), 4, 500, -2,
                                      QStringLiteral("198.51.100.1"), 443, 10);
        ASSERT_EQ(hostsim::dcPostedCount(), 1) << raw;
        ASSERT_EQ(hostsim::findLog(QStringLiteral("cef error code:-2")).size(), 1) << raw;
        expectCleanEvents(raw);
        expectCleanLogs(raw);
    }
}

TEST(ScrubBattery, TheExampleOfTheRule)
{
    VCefLoadUrlTrace::TraceIds ids;
    QHash<QString, QString> fields;
    QString text;
    VCefLoadUrlTrace r;
    r.loadedUrl = QStringLiteral("https://u:p@h:8443/p?t#f");
    vceftrace::loadUrlTraceFields(r, QString(), fields, text);
    EXPECT_EQ(fields.value(QStringLiteral("url")), QLatin1String("https://h:8443/p"));
    EXPECT_EQ(fields.value(QStringLiteral("host")), QLatin1String("h"));
    EXPECT_TRUE(text.contains(QLatin1String(",url=https://h:8443/p,")));
}

TEST(ScrubBattery, LoggedUrlsAreCutAt2KiB)
{
    auto view = vtest::makeWebView();
    const QString url = QStringLiteral("https://h.example/") + QString(64 * 1024, QLatin1Char('p'));
    hostsim::clearLog();
    view->webViewPrivate()->proxy()->OnResourceLoadComplete(url, 0, QStringLiteral("GET"), 4, -1, -7, QString(), 0, 0);
    const auto lines = hostsim::findLog(QStringLiteral("cef error code:-7"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].message.size(), 2048 + 200);
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("(%1 characters)").arg(url.size())));
}

} // namespace
