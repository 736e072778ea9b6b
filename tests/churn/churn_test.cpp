// Many create/navigate/destroy cycles of a web view: the process heap stays
// flat once the first cycles have filled every one-time cache, so neither
// the module nor the simulated host keeps something per cycle.
#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/sanitizer.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

#ifdef VTEST_ASAN
// The sanitizer's allocator keeps freed memory in quarantine: no heap figure,
// but the cycles still run under its checks.
constexpr int kWarmUp = 50;
constexpr int kCycles = 300;
constexpr int kSettleEvery = 50;
#else
constexpr int kWarmUp = 500;
constexpr int kCycles = 5000;
constexpr int kSettleEvery = 250;
#endif
// Both cycle counts are multiples of kSettleEvery, so each figure is taken
// on an idle engine.
static_assert(kWarmUp % kSettleEvery == 0 && kCycles % kSettleEvery == 0, "settle before each figure");
constexpr size_t kMaxGrowth = 1024 * 1024;

size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

class Churn : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::setLogEcho(false);
    }
    void TearDown() override
    {
        hostsim::setLogEcho(true);
        vtest::EngineLayoutTest::TearDown();
    }

    // The records kept for tests to read are bounded, but filling them up
    // would hide what else grows: they are emptied after every cycle.
    static void clearRecords()
    {
        hostsim::clearLog();
        hostsim::clearBrowserRecords();
        hostsim::clearLoadRecords();
        hostsim::clearCreateBrowserCalls();
        hostsim::clearWebviewTraceCalls();
        hostsim::clearLumJsCoreCalls();
        hostsim::clearPostedDelayedTasks();
        win32model::clearLoadRecords();
        win32model::clearRegistry();
    }

    // One web view: created, its browser made with a start page, one more
    // page, destroyed; back when the engine has let go of everything.
    bool cycle(int i)
    {
        IVxWebView *web = CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0);
        if (!web)
            return false;
        std::unique_ptr<VxCefWebView> view(static_cast<VxCefWebView *>(web));
        int finished = 0;
        QObject::connect(view.get(), &VxCefWebView::loadFinished, [&finished](bool) { ++finished; });
        web->createBrowser(QStringLiteral("https://churn.test/start?cycle=%1").arg(i),
                           QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        if (!vtest::waitUntil([&] { return finished == 1; }))
            return false;
        web->navigate(QStringLiteral("https://churn.test/next?cycle=%1").arg(i));
        if (!vtest::waitUntil([&] { return finished == 2; }))
            return false;
        view.reset();
        if (!vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }))
            return false;
        clearRecords();
        // Every load end re-applies the zoom, posted with a delay off engine
        // thread 0; waiting for those once every kSettleEvery cycles keeps
        // the run short and still lets each figure be taken on an idle
        // engine.
        return (i + 1) % kSettleEvery != 0 || hostsim::waitEngineIdle();
    }
};

TEST_P(Churn, HeapStaysFlat)
{
    for (int i = 0; i < kWarmUp; ++i)
        ASSERT_TRUE(cycle(i)) << "cycle " << i;
    vtest::pumpEvents();
    const size_t before = heapInUse();
    for (int i = kWarmUp; i < kCycles; ++i)
        ASSERT_TRUE(cycle(i)) << "cycle " << i;
    vtest::pumpEvents();
    const size_t after = heapInUse();
    const long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    EXPECT_EQ(hostsim::liveBrowsers(), 0);
    EXPECT_EQ(win32model::liveWindowCount() - win32model::liveWindowCount(L"Client_TempWindow"), 0);
#ifdef VTEST_ASAN
    std::printf("[ churn    ] %s: %d cycles; no heap figure under the sanitizer\n",
                hostsim::engineLayoutName(layout()), kCycles);
    (void)growth;
#else
    std::printf("[ churn    ] %s: %d cycles, heap after %d: %zu bytes, at the end: %zu bytes, growth %lld bytes "
                "(%.1f bytes per cycle)\n",
                hostsim::engineLayoutName(layout()), kCycles, kWarmUp, before, after, growth,
                double(growth) / double(kCycles - kWarmUp));
    EXPECT_LT(growth, static_cast<long long>(kMaxGrowth));
#endif
}

} // namespace

VTEST_ENGINE_LAYOUTS(Churn);
