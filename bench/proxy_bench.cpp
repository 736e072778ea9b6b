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

constexpr int kBatch = 1000;

std::atomic<int64_t> g_hits{0};

class Receiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void OnTitleChange(QString title) { g_hits.fetch_add(1 + 0 * title.size(), std::memory_order_relaxed); }
};

class FnTask : public IJSApiCefTask {
public:
    explicit FnTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        const int n = --m_refs;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }
    HRESULT Execute() override
    {
        m_fn();
        return S_OK;
    }

private:
    virtual ~FnTask() = default;
    std::atomic<int> m_refs{1};
    std::function<void()> m_fn;
};

void postToThread0(std::function<void()> fn)
{
    auto *task = new FnTask(std::move(fn));
    GetJSApiCefService()->PostTask(0, task);
    task->Release();
}

void waitHits(int64_t target)
{
    while (g_hits.load(std::memory_order_relaxed) < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void runBatches(benchmark::State &state, QObject *target)
{
    const QString title = QStringLiteral("Example page title");
    for (auto _ : state) {
        const int64_t goal = g_hits.load() + kBatch;
        postToThread0([target, title] {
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hostsim::setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto a = reporter.times.find("BM_ProxyToWidgetSignal/real_time");
    const auto b = reporter.times.find("BM_BareQueuedCall/real_time");
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0) {
        std::printf("per call: proxy path %.3f us, bare queued call %.3f us\n", a->second / kBatch,
                    b->second / kBatch);
        std::printf("ratio BM_ProxyToWidgetSignal / BM_BareQueuedCall = %.2f (aim <= 2)\n", a->second / b->second);
    }
    return 0;
}

#include "proxy_bench.moc"
