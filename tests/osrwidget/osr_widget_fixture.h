#pragma once
// An off-screen web view shown through its Qt widget against the simulated
// engine, in both thread layouts, its browser created and first frame in;
// what the browser host recorded.

#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_osr.h"
#include "osr/vxcefosrview.h"
#include "osr/vxcefosrwidget.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable failures for lists of records.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "\n  " << list.join(QStringLiteral("\n  ")).toStdString();
}
inline void PrintTo(const QString &text, std::ostream *os) { *os << text.toStdString(); }

namespace vtest {

class OsrWidgetTest : public EngineLayoutTest {
protected:
    void SetUp() override
    {
        EngineLayoutTest::SetUp();
        view = makeWebView();
        view->resize(200, 100);
        view->setOsrEnable(true);
        view->setUseQOsrWidget(true);
        view->show();
        ASSERT_GT(create(), 0);
        w = widget();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        view.reset();
        settle();
        EngineLayoutTest::TearDown();
    }
    // Creates the browser, waits until the engine reported it and its
    // first frame is in.
    int create()
    {
        const int before = hostsim::createdBrowsers().size();
        view->createBrowser(QStringLiteral("https://pages.test/osr"), QNetworkProxy(QNetworkProxy::NoProxy),
                            profile.path() + QStringLiteral("/cache"), profile.path() + QStringLiteral("/cookies"));
        EXPECT_TRUE(waitUntil([&] {
            const auto all = hostsim::createdBrowsers();
            return all.size() > before && all.last().reported;
        }));
        settle();
        const auto all = hostsim::createdBrowsers();
        id = all.isEmpty() ? 0 : all.last().identifier;
        return id;
    }
    std::shared_ptr<VCefOsrViewDelegate> delegate() { return view->getCefOsrViewDelegate(); }
    VxCefOsrWidget *widget()
    {
        auto d = delegate();
        return d ? qobject_cast<VxCefOsrWidget *>(d->hasWidget()) : nullptr;
    }
    vbase::qz_comptr<IJSApiCefBrowserHost> host()
    {
        vbase::qz_comptr<IJSApiCefBrowserHost> h;
        hostsim::browserRecord(id).browser->GetHost(h.receive());
        return h;
    }
    // "op detail" of the host's calls whose name starts with one of the
    // prefixes, from index `from` on.
    QStringList calls(const QStringList &prefixes, int from = 0)
    {
        QStringList out;
        const QVector<hostsim::FakeCall> all = hostsim::fakeCallsOf(host().get());
        for (int i = from; i < all.size(); ++i) {
            const hostsim::FakeCall &c = all[i];
            for (const QString &p : prefixes)
                if (c.op.startsWith(p)) {
                    EXPECT_EQ(c.thread, 0) << c.op.toStdString();
                    out << c.op + QLatin1Char(' ') + c.detail;
                    break;
                }
        }
        return out;
    }
    int callCount() { return hostsim::fakeCallsOf(host().get()).size(); }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            hostsim::waitEngineIdle();
            pumpEvents();
        }
    }

    QTemporaryDir profile;
    std::unique_ptr<VxCefWebView> view;
    int id = 0;
    VxCefOsrWidget *w = nullptr;  // the view's off-screen widget
};

} // namespace vtest
