// Post-and-run throughput of engine tasks against a plain queued Qt call to
// an object on the same kind of thread. Ratios are printed at the end.

#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "objectmodel/vjstask.h"

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

// Posted in full before the wait, so an iteration measures throughput with a backlog and not the
// delay of one call.
constexpr int kBatch = 1000;

struct ICounter : IUnknown {
    virtual void bump(int value) = 0;
};

} // namespace

VX_DECLARE_IID(ICounter, "7a000000-0000-0000-0000-0000000000b1")

namespace {

// Relaxed order is enough, as threads pass nothing but the count through it. It is never reset;
// targets are relative to its current value.
std::atomic<int64_t> g_hits{0};

class Counter : public ICounter {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<ICounter>, vbase::InterfaceEntry<IUnknown, ICounter>>;
    void bump(int value) override { g_hits.fetch_add(1 + 0 * value, std::memory_order_relaxed); }
};

class Receiver : public QObject {
    Q_OBJECT
public:
    // Found by its name at run time, so it must stay invokable and keep the int parameter that
    // runQueued passes.
    Q_INVOKABLE void bump(int value) { g_hits.fetch_add(1 + 0 * value, std::memory_order_relaxed); }
};

void waitHits(int64_t target, bool pumpMain)
{
    while (g_hits.load(std::memory_order_relaxed) < target) {
        // When the work is queued to the calling thread, only pumping its events lets it run;
        // yielding there would wait forever. Otherwise another thread does the work and this one
        // just gives way.
        if (pumpMain)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        else
            std::this_thread::yield();
    }
}

void runTasks(benchmark::State &state, hostsim::EngineLayout layout, int tid)
{
    hostsim::startEngine(layout);
    IJSApiCefService *service = GetJSApiCefService();
    auto counter = vbase::adoptRef<ICounter>(vbase::VComObject<Counter>::CreateInstance());
    // Thread 0 shares the Qt main thread only in the Qt layout; in the other cases used here the
    // tasks run elsewhere.
    const bool pump = layout == hostsim::EngineLayout::Qt && tid == 0;
    for (auto _ : state) {
        const int64_t target = g_hits.load() + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            vbase::qz_comptr<IJSApiCefTask> task;
            JSApiCef::createTask(task, &ICounter::bump, counter, i);
            service->PostTask(tid, task);
        }
        waitHits(target, pump);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    counter.clear();
    // The last hit is counted inside the task, so the engine thread may still be finishing with it
    // when waitHits returns.
    hostsim::waitEngineIdle();
    hostsim::stopEngine();
}

// Without ownThread the QThread is never started and the receiver stays on the calling thread.
void runQueued(benchmark::State &state, bool ownThread)
{
    QThread thread;
    Receiver receiver;
    if (ownThread) {
        // Moved before any call is queued, so they are all delivered by the other thread's event
        // loop.
        receiver.moveToThread(&thread);
        thread.start();
    }
    for (auto _ : state) {
        const int64_t target = g_hits.load() + kBatch;
        for (int i = 0; i < kBatch; ++i)
            QMetaObject::invokeMethod(&receiver, "bump", Qt::QueuedConnection, Q_ARG(int, i));
        waitHits(target, !ownThread);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    if (ownThread) {
        // The thread must have ended before the locals go: destroying a QThread that still runs
        // aborts the program.
        thread.quit();
        thread.wait();
    }
}

void BM_Task_Thread0_QtMain(benchmark::State &s) { runTasks(s, hostsim::EngineLayout::Qt, 0); }
void BM_Queued_QtMain(benchmark::State &s) { runQueued(s, false); }
void BM_Task_Thread0_Separate(benchmark::State &s) { runTasks(s, hostsim::EngineLayout::Separate, 0); }
void BM_Task_Thread5(benchmark::State &s) { runTasks(s, hostsim::EngineLayout::Separate, 5); }
void BM_Queued_OwnThread(benchmark::State &s) { runQueued(s, true); }

// These two do their work on the calling thread, so its CPU time covers it. The three below wait
// for another thread and need wall-clock time, which also puts "/real_time" into the names main
// looks up.
BENCHMARK(BM_Task_Thread0_QtMain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Queued_QtMain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Task_Thread0_Separate)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Task_Thread5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Queued_OwnThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](const vbench::RatioReporter &reporter) {
        reporter.printRatio("BM_Task_Thread0_QtMain", "BM_Queued_QtMain", 1.5);
        // Thread 0 in the separate layout and thread 5 share one baseline, since in both the
        // caller hands its work to another thread.
        reporter.printRatio("BM_Task_Thread0_Separate/real_time", "BM_Queued_OwnThread/real_time", 1.5);
        reporter.printRatio("BM_Task_Thread5/real_time", "BM_Queued_OwnThread/real_time", 1.5);
    });
}

#include "tasks_bench.moc"
