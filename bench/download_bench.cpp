// A download update from engine thread 0 (separate layout) through the
// handler and the proxy to the widget's downloadUpdated signal, against a
// bare queued call carrying the same record and handle from the same
// thread. The ratio is printed at the end.

#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefdownloadcallbacks.h"
#include "handler/vxcefhandler.h"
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
#include <memory>
#include <string>

namespace {

// Updates sent by one posted task, so the cost of waking thread 0 is spread over 1000 of them; the
// printed time per update divides by the same number.
constexpr int kBatch = 1000;

// Shared by both benchmarks and not reset between them; each batch waits for a goal relative to
// the current value.
std::atomic<int64_t> g_hits{0};

class Receiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void OnDownloadUpdated(VxWebViewDownloadItem item, QSharedPointer<VxWebViewDownloadItemCallback> callback)
    {
        // The zero factors keep the step at 1 whatever the arguments hold: id 7 with a set
        // callback adds 1 + 0 + 0.
        g_hits.fetch_add(1 + 0 * int(item.id) + 0 * int(callback.isNull()), std::memory_order_relaxed);
    }
};

class ItemCallback final : public vtest::CountedFake<IJSApiCefDownloadItemCallback> {
public:
    void Cancel() override {}
    void Pause() override {}
    void Resume() override {}
};

void waitHits(int64_t target)
{
    // Queued calls to objects of this thread arrive only while it processes events, so a plain
    // wait would not end. There is no time limit either: every send has to produce one hit.
    while (g_hits.load(std::memory_order_relaxed) < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs batches of kBatch sends from thread 0; send gets the engine's item
// and callback.
template <class Send>
void runBatches(benchmark::State &state, Send send)
{
    // One item and one callback serve all iterations, which keeps their creation out of the timed
    // loop.
    vbase::qz_comptr<IJSApiCefDownloadItem> item;
    item.attach(new vtest::FixedDownloadItem(7, true, QStringLiteral("report.bin")));
    vbase::qz_comptr<IJSApiCefDownloadItemCallback> callback;
    callback.attach(new ItemCallback);
    for (auto _ : state) {
        // With 3000 hits counted so far the goal is 4000, and the wait ends at the thousandth hit
        // of this batch.
        const int64_t goal = g_hits.load() + kBatch;
        vtest::postToEngine(0, [&] {
            for (int i = 0; i < kBatch; ++i)
                send(item.get(), callback.get());
        });
        waitHits(goal);
    }
    // Makes the reported rate count updates rather than batches.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_UpdateToWidgetSignal(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        VxHostBrowserAppQtWrapper::getHostBrowserApp();  // registers the queued type names
        auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
        QObject::connect(view.get(), &VxCefWebView::downloadUpdated, view.get(),
                         [](const VxWebViewDownloadItem &, const QSharedPointer<VxWebViewDownloadItemCallback> &) {
                             g_hits.fetch_add(1, std::memory_order_relaxed);
                         });
        // The batches borrow this raw pointer; the Release below gives it up once runBatches has
        // returned and no further sends are posted.
        VxCefHandlerObject *handler = VxCefHandlerObject::CreateInstance();
        handler->Init(1, false, nullptr, 0);
        handler->SetQtCefProxy(view->webViewPrivate()->proxy());
        runBatches(state, [handler](IJSApiCefDownloadItem *item, IJSApiCefDownloadItemCallback *callback) {
            handler->OnDownloadUpdated(nullptr, item, callback);
        });
        handler->Release();
    }
    // The widget and handler are gone by now, so work their teardown left with the engine can
    // finish before it stops.
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

void BM_BareQueuedCall(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        VxHostBrowserAppQtWrapper::getHostBrowserApp();  // registers the queued type names
        Receiver receiver;
        runBatches(state, [&receiver](IJSApiCefDownloadItem *item, IJSApiCefDownloadItemCallback *callback) {
            // A queued call stores copies of its arguments in the event. The baseline therefore
            // pays on thread 0 for building the record and allocating a callback handle at each
            // send, and not just for the queueing.
            QMetaObject::invokeMethod(&receiver, "OnDownloadUpdated", Qt::QueuedConnection,
                                      Q_ARG(VxWebViewDownloadItem, toDownloadItem(item)),
                                      Q_ARG(QSharedPointer<VxWebViewDownloadItemCallback>,
                                            QSharedPointer<VxWebViewDownloadItemCallback>(
                                                new VxWebViewDownloadItemCallbackImpl(callback))));
        });
    }
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

// Wall time is used because part of the work runs on thread 0, which the CPU time of the main
// thread would leave out. It also adds the /real_time suffix to the name.
BENCHMARK(BM_UpdateToWidgetSignal)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareQueuedCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](vbench::RatioReporter &reporter) {
        // The names must match the registered ones, suffix included; if either is absent the ratio
        // is negative and nothing is printed. The aim of 3.0 is only printed and does not affect
        // the exit code.
        reporter.printPerItem("update", "widget signal", "BM_UpdateToWidgetSignal/real_time",
                              "BM_BareQueuedCall/real_time", kBatch, 3.0);
    });
}

#include "download_bench.moc"
