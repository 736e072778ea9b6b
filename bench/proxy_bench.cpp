// An engine notification from engine thread 0 (separate layout) through the
// proxy slot to the private and out as a widget signal, against a bare
// queued call to a plain QObject from the same thread. The ratio is printed
// at the end.

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include "bench/bench_main.h"
#include "tests/support/fake_engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Calls in each iteration. One post to the engine thread starts them all, so its cost is spread
// over a thousand calls; printPerItem gets the same number.
constexpr int kBatch = 1000;

// Grows through the whole process and is never reset; each batch sets its goal relative to the
// current value.
std::atomic<int64_t> g_hits{0};

class Receiver : public QObject {
    Q_OBJECT
public:
    // Name and parameter type must match the string and Q_ARG in runBatches, which finds the
    // method at run time. The product with zero uses the title without changing the count.
    Q_INVOKABLE void OnTitleChange(QString title) { g_hits.fetch_add(1 + 0 * title.size(), std::memory_order_relaxed); }
};

void waitHits(int64_t target)
{
    // Pumps the Qt thread, where the counted calls arrive. The loop ends only if each call of the
    // batch adds its hit.
    while (g_hits.load(std::memory_order_relaxed) < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void runBatches(benchmark::State &state, QObject *target)
{
    const QString title = QStringLiteral("Example page title");
    for (auto _ : state) {
        // Read before posting; a call that arrived first would otherwise raise the goal beyond
        // reach.
        const int64_t goal = g_hits.load() + kBatch;
        // Captures the raw target, which is safe to drop only after waitHits has seen the whole
        // batch.
        vtest::postToEngine(0, [target, title] {
            for (int i = 0; i < kBatch; ++i)
                QMetaObject::invokeMethod(target, "OnTitleChange", Qt::QueuedConnection, Q_ARG(QString, title));
        });
        waitHits(goal);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ProxyToWidgetSignal(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
        // Counts at the far end of the path, so a hit means that the title went through the proxy
        // and came out of the widget.
        QObject::connect(view.get(), &VxCefWebView::titleChanged, view.get(),
                         [](const QString &) { g_hits.fetch_add(1, std::memory_order_relaxed); });
        QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
        runBatches(state, proxy.data());
    }
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

void BM_BareQueuedCall(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        Receiver receiver;
        runBatches(state, &receiver);
    }
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

BENCHMARK(BM_ProxyToWidgetSignal)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareQueuedCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](vbench::RatioReporter &reporter) {
        reporter.printPerItem("call", "proxy path", "BM_ProxyToWidgetSignal/real_time",
                              "BM_BareQueuedCall/real_time", kBatch, 2.0);
    });
}

#include "proxy_bench.moc"
