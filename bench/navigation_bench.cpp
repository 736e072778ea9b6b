// An intercepted before-browse from engine thread 0 (separate layout): the
// handler's notice and its two questions to the widget, against two bare
// blocking queued calls to a plain QObject from the same thread. The ratio
// is printed at the end.

#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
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
#include <memory>
#include <string>

namespace {

constexpr int kBatch = 200;

// Counts finished batches, not single calls: a task adds 1 after its 200 calls have returned.
std::atomic<int64_t> g_done{0};

class Receiver : public QObject {
    Q_OBJECT
public:
    // allow refers to a variable on the caller's stack, which works because the blocking call
    // holds the caller until this returns.
    Q_INVOKABLE void answer(bool &allow, QString url) { allow = allow && !url.isEmpty(); }
};

void runBatches(benchmark::State &state, const std::function<void()> &one)
{
    for (auto _ : state) {
        const int64_t goal = g_done.load() + 1;
        // The task keeps its own copy of the function, so it does not depend on the caller's
        // argument.
        vtest::postToEngine(0, [one] {
            for (int i = 0; i < kBatch; ++i)
                one();
            g_done.fetch_add(1);
        });
        // Thread 0 stands still in a blocking call until this thread delivers it, so waiting here
        // without processing events would deadlock.
        while (g_done.load() < goal)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_InterceptedBeforeBrowse(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    hostsim::setLogEcho(false);
    {
        auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
        IVxWebView *web = view.get();
        web->interceptLinkClickedOnMainFrame(true);
        int asked = 0;
        // With view as the context object the lambda runs on the widget's thread, the same one
        // that reads asked after the batches, so a plain int is enough.
        QObject::connect(view.get(), &VxCefWebView::interceptBrowser,
                         [&asked](bool &, const VxWebViewInterceptBrowserData &) { ++asked; });
        IClientHandler *handler = view->webViewPrivate()->cefHandler();
        // The cast is unchecked and adds no reference: it relies on the view's handler being a
        // VxCefHandler and on the view outliving the batches.
        auto *client = static_cast<VxCefHandler *>(handler);
        qz_stdptr<IJSApiCefRequest> request;
        GetJSApiCefService()->CreateRequest(request.receive());
        request->SetURL(QStringLiteral("https://bench.test/form"));
        IJSApiCefRequest *r = request.get();
        runBatches(state, [client, r] {
            // Starts afresh for each navigation, so one answer cannot carry over into the next.
            bool cancel = false;
            client->OnBeforeBrowse(nullptr, nullptr, r, true, false, &cancel);
        });
        // Averages the signals over all navigations: 200 signals in one iteration give 200 / (1 *
        // 200) = 1.
        state.counters["widget_questions_per_navigation"] = double(asked) / double(state.iterations() * kBatch);
    }
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

void BM_TwoBlockingQueuedCalls(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        Receiver receiver;
        Receiver *target = &receiver;
        const QString url = QStringLiteral("https://bench.test/form");
        runBatches(state, [target, url] {
            // The URL is not empty, so allow stays true and both calls take the same path.
            bool allow = true;
            for (int i = 0; i < 2; ++i)
                QMetaObject::invokeMethod(target, "answer", Qt::BlockingQueuedConnection, Q_ARG(bool &, allow),
                                          Q_ARG(QString, url));
        });
    }
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

// Wall time includes the waits between the two threads, which CPU time would miss; main looks the
// results up with the /real_time suffix this adds.
BENCHMARK(BM_InterceptedBeforeBrowse)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TwoBlockingQueuedCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](vbench::RatioReporter &reporter) {
        const std::string intercepted = "BM_InterceptedBeforeBrowse/real_time";
        const std::string bare = "BM_TwoBlockingQueuedCalls/real_time";
        // A negative ratio means one of the two did not run, for example because of a filter. The
        // check also keeps operator[] from adding an empty entry for it. Times are in microseconds
        // per batch, so 20000 / 200 prints as 100 us.
        if (reporter.ratio(intercepted, bare) >= 0)
            std::printf("per navigation: intercepted %.3f us, two bare blocking calls %.3f us\n",
                        reporter.times[intercepted] / kBatch, reporter.times[bare] / kBatch);
        reporter.printRatio(intercepted, bare, 1.5);
    });
}

#include "navigation_bench.moc"
