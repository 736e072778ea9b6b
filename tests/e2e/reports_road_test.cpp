// A page with sub-resources, as the host's data collection sees it: one
// load-URL trace for the web view and one reliability event per finished
// resource, all under the web view's trace ids; in both engine layouts.
#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "webview/vxcefwebview.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kPage = QStringLiteral("https://site.test/index?session=SECRET");
const QString kTraceEvent = QStringLiteral("browser_cef_load_url_trace");
const QString kReliabilityEvent = QStringLiteral("monitorcenter_network_web");

class ReportsRoad : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        // The value is the same app id that the test gives its view, and the rate of 1 set below
        // is the probability the trace event has to carry.
        vtest::setPluginSetting(QStringLiteral("keyPostLoadUrlTraceRate1"), QStringLiteral("app.road"));
        vtest::setPluginSetting(QStringLiteral("LoadUrlTraceRate"), 1);
        hostsim::ScriptedPage page;
        page.title = QStringLiteral("Index");
        hostsim::scriptPage(kPage, page);
        hostsim::ScriptedPage missing;
        // Only the status is set. The test expects result_type 2 and al_code 404 for this resource
        // and result_type 1 for the others.
        missing.httpStatus = 404;
        hostsim::scriptPage(QStringLiteral("https://site.test/missing.png"), missing);
        // The test body compares exact event counts, so events left from before must be gone when
        // it starts.
        hostsim::clearDcEvents();
    }
    void TearDown() override { vtest::stopEngineExpectingClean(); }

    // Each test has its own fixture object and so its own empty profile. The directory is removed
    // with the fixture, after TearDown has stopped the engine.
    QTemporaryDir m_profile;
};

TEST_P(ReportsRoad, OneTraceAndOneReliabilityEventPerResource)
{
    // The cast relies on the exported function handing out a VxCefWebView behind the interface. A
    // null result stays null through the cast and is caught by the assertion.
    std::unique_ptr<VxCefWebView> view(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
    ASSERT_TRUE(view);
    view->resize(400, 300);
    view->show();
    IVxWebView *web = view.get();
    web->setAppId(QStringLiteral("app.road"));
    bool finished = false;
    // Latches: once a load has succeeded, a later failed one does not turn the flag back.
    QObject::connect(view.get(), &VxCefWebView::loadFinished, [&finished](bool ok) { finished = finished || ok; });
    web->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/cache"),
                       m_profile.path() + QStringLiteral("/cookies"));
    ASSERT_TRUE(vtest::waitUntil([&] { return finished; }));
    const int browserId = hostsim::createdBrowsers().value(0).identifier;

    // Two plain files, one from another host with the marker in its query, and the page scripted
    // as 404.
    const QStringList subs{QStringLiteral("https://site.test/app.js"), QStringLiteral("https://site.test/site.css"),
                           QStringLiteral("https://cdn.test/font.woff?token=SECRET"),
                           QStringLiteral("https://site.test/missing.png")};
    for (const QString &url : subs)
        hostsim::fetchResource(browserId, url);

    // The main page counts as a resource too: 1 + 4 gives 5 events.
    const int expected = 1 + subs.size();
    // Events arrive some time after the fetch calls. The wait ends at five or more, and the pump
    // after it lets a surplus event come in before the exact count is compared.
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return hostsim::dcPostedEvents(kReliabilityEvent).size() >= expected; }));
    vtest::pumpEvents();
    const QVariantMap ids = web->getBrowserTraceIds();

    const auto traces = hostsim::dcPostedEvents(kTraceEvent);
    // Stops the test here on a wrong count, because traces[0] is read next.
    ASSERT_EQ(traces.size(), 1);
    EXPECT_EQ(traces[0].probability, 1);
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("browserid")), ids.value(QStringLiteral("browserid")).toString());
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("pid")), ids.value(QStringLiteral("pid")).toString());
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("cefbrowserid")),
              ids.value(QStringLiteral("cefbrowserid")).toString());
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("url")), QLatin1String("https://site.test/index"));
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("host")), QLatin1String("site.test"));
    EXPECT_EQ(traces[0].fields.value(QStringLiteral("app_id")), QLatin1String("app.road"));

    const auto reliability = hostsim::dcPostedEvents(kReliabilityEvent);
    // Exact where the wait was not: a resource reported twice gives six events and fails here.
    ASSERT_EQ(reliability.size(), expected);
    QStringList uris;
    for (const hostsim::DcEvent &e : reliability) {
        EXPECT_EQ(e.fields.value(QStringLiteral("browserid")), ids.value(QStringLiteral("browserid")).toString());
        EXPECT_EQ(e.fields.value(QStringLiteral("pid")), ids.value(QStringLiteral("pid")).toString());
        EXPECT_EQ(e.fields.value(QStringLiteral("app_id")), QLatin1String("app.road"));
        uris << e.fields.value(QStringLiteral("uri"));
        // Goes through the values of all fields, so the marker is found wherever it leaks, not
        // just in the uri.
        for (const QString &v : e.fields)
            EXPECT_FALSE(v.contains(QLatin1String("SECRET")));
    }
    // The sub-resources are fetched only after the page has finished, so the page's event has to
    // lead. Their own order is left open.
    EXPECT_EQ(uris.first(), QLatin1String("https://site.test/index"));
    EXPECT_TRUE(uris.contains(QStringLiteral("https://cdn.test/font.woff")));
    // A failure leaves a warning with the URL scrubbed.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SECRET")));
    for (const hostsim::DcEvent &e : reliability) {
        if (e.fields.value(QStringLiteral("uri")).endsWith(QLatin1String("missing.png"))) {
            EXPECT_EQ(e.fields.value(QStringLiteral("result_type")), QLatin1String("2"));
            EXPECT_EQ(e.fields.value(QStringLiteral("al_code")), QLatin1String("404"));
        } else {
            EXPECT_EQ(e.fields.value(QStringLiteral("result_type")), QLatin1String("1"));
        }
    }
    EXPECT_EQ(hostsim::findLog(QStringLiteral("url:https://site.test/missing.png")).size(), 1);
    // The record was reported once and is frozen since.
    EXPECT_TRUE(view->webViewPrivate()->loadUrlTrace()->reported);

    // The browser may outlive the view for a while; the test waits until none is live before
    // TearDown stops the engine.
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

VTEST_ENGINE_LAYOUTS(ReportsRoad);

} // namespace
