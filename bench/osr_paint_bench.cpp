// Off-screen paints from engine thread 0 to the frames at the proxy, in the
// separate layout, beside a memcpy of the same bytes and a bare queued
// cross-thread call in the same run. A stall of the Qt thread is measured
// last: the heap it grows by, in frames.

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "objectmodel/vjstask.h"
#include "osr/vxcefosrhandler.h"

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using vbench::memcpyBytes;

using Holder = vbase::VComObject<VJSDeleteOnThread<VxCefOsrHandler, 0>>;

// A plain object's call, posted as an engine task; it goes once it ran.
struct Call {
    std::function<void()> fn;
    void run()
    {
        fn();
        delete this;
    }
};

// Queues f for engine thread 0. The Call lives on the heap because the task may run after this
// function has returned; run deletes it, so nothing may use the pointer afterwards.
void post0(std::function<void()> f)
{
    auto *call = new Call{std::move(f)};
    vbase::qz_comptr<IJSApiCefTask> task;
    JSApiCef::createTask(task, &Call::run, call);
    GetJSApiCefService()->PostTask(0, task);
}

void waitFor(const std::function<bool()> &done)
{
    // Processes events between checks, since what thread 0 queues for this thread arrives only
    // that way.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct Setup {
    Setup()
    {
        hostsim::startEngine(hostsim::EngineLayout::Separate);
        proxy = VxQtCefProxy::create();
        // CreateInstance returns an object with a count of 1, and attach takes that reference over
        // without adding another.
        holder.attach(Holder::CreateInstance());
        holder->init();
        holder->get()->setTarget(proxy);
    }
    ~Setup()
    {
        // The handler goes before the proxy it targets. The engine stops last, after its threads
        // have run what these releases may have queued.
        holder.clear();
        proxy.reset();
        hostsim::waitEngineIdle();
        hostsim::stopEngine();
    }
    QSharedPointer<VxQtCefProxy> proxy;
    vbase::qz_comptr<Holder> holder;
};

void paintToProxy(benchmark::State &state, int w, int h, bool full)
{
    Setup s;
    VxCefOsrHandler *osr = s.holder->get();
    std::vector<uint8_t> buffer(size_t(w) * h * 4, 0x7F);
    std::atomic<int64_t> painted{0};
    int flip = 0;
    // The first paint of a size is a full frame; later ones are dirty parts.
    post0([&] { osr->OnPaint(nullptr, 0, {}, buffer.data(), w, h); painted++; });
    // Both conditions are needed: framesWaiting can be 0 before the paint has even begun, and
    // painted rises while the frame may still be on its way to the proxy.
    waitFor([&] { return painted.load() == 1 && osr->framesWaiting() == 0; });
    for (auto _ : state) {
        const int64_t target = painted.load() + 1;
        // Changing the size makes every full paint a first paint of its size: after the opening
        // paint at 1080 the heights go 1079, 1080, 1079 and so on. Partial runs keep h, so only
        // the dirty part counts.
        const int height = full ? h - (++flip & 1) : h;
        // height is copied and the rest is captured by reference; the wait below keeps those
        // variables in place until the task has raised painted, its last step.
        post0([&, height] {
            // Covers 64 * 64 * 4 = 16384 bytes, the same amount the partial memcpy baseline
            // copies.
            const std::vector<JSApiRect> dirty = {JSApiRect(128, 128, 64, 64)};
            osr->OnPaint(nullptr, 0, full ? std::vector<JSApiRect>() : dirty, buffer.data(), w, height);
            painted++;
        });
        waitFor([&] { return painted.load() == target && osr->framesWaiting() == 0; });
    }
}

// Measures the trip alone, a task to thread 0 and a queued call back, without any pixels. Setup is
// here for the running engine; its handler gets no paint.
void queuedCall(benchmark::State &state)
{
    Setup s;
    QObject receiver;
    std::atomic<int64_t> arrived{0};
    for (auto _ : state) {
        const int64_t target = arrived.load() + 1;
        post0([&] { QMetaObject::invokeMethod(&receiver, [&] { arrived++; }, Qt::QueuedConnection); });
        waitFor([&] { return arrived.load() == target; });
    }
}

BENCHMARK_CAPTURE(paintToProxy, hd_full, 1920, 1080, true)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, hd_full, 1920, 1080, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToProxy, hd_64, 1920, 1080, false)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, hd_64, 1920, 1080, false)->UseRealTime();
BENCHMARK_CAPTURE(paintToProxy, uhd_full, 3840, 2160, true)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, uhd_full, 3840, 2160, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToProxy, uhd_64, 3840, 2160, false)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, uhd_64, 3840, 2160, false)->UseRealTime();
BENCHMARK(queuedCall)->UseRealTime();

size_t heapInUse()
{
    // A large block may come from the heap or from a mapping of its own, and the two fields count
    // these separately, so frames show up reliably only in the sum.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// 60 paints while the Qt thread does not run its loop: what the waiting
// deliveries hold, in 4K frames.
void stall()
{
    Setup s;
    VxCefOsrHandler *osr = s.holder->get();
    const int w = 3840, h = 2160;
    std::vector<uint8_t> buffer(size_t(w) * h * 4, 0x33);
    std::atomic<bool> done{false};
    post0([&] { osr->OnPaint(nullptr, 0, {}, buffer.data(), w, h); });
    // The opening frame must be painted and delivered before the heap is read, so that what the
    // handler keeps at rest is not counted as growth.
    hostsim::waitEngineIdle();
    waitFor([&] { return osr->framesWaiting() == 0; });
    const size_t before = heapInUse();
    size_t peak = before;
    post0([&] {
        for (int i = 0; i < 60; ++i) {
            // The height is 2159 except at i = 10, 30 and 50, where it is 2158. The size thus
            // changes at 0, 10, 11, 30, 31, 50 and 51, and the other paints are partial updates.
            const int height = (i % 10 == 0) ? h - 1 - (i / 10) % 2 : h - 1;
            osr->OnPaint(nullptr, 0, {JSApiRect((i * 61) % 3000, (i * 37) % 2000, 512, 128)}, buffer.data(), w,
                         height);
            const size_t now = heapInUse();
            if (now > peak)
                peak = now;
        }
        // Set last: once the Qt thread sees it, peak is complete and can be read without a lock.
        done = true;
    });
    // This loop is the stall. Processing events here would deliver the waiting frames before they
    // are measured.
    while (!done.load())
        std::this_thread::yield();
    const double frame = double(w) * h * 4;
    // Printed before the queue drains. peak starts at before and only grows, so the unsigned
    // difference cannot wrap.
    std::printf("stall: 60 paints held %lld bytes waiting (%.2f 4K frames); heap grew by at most %.2f frames\n",
                (long long)osr->frameBytesWaiting(), double(osr->frameBytesWaiting()) / frame,
                double(peak - before) / frame);
    waitFor([&] { return osr->framesWaiting() == 0; });
}

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](const vbench::RatioReporter &r) {
        for (const char *c : {"hd_full", "hd_64", "uhd_full", "uhd_64"}) {
            // Names are put together as function, case and suffix, and -1 marks a benchmark that
            // did not run, which skips the row.
            const double paint = r.times.count(std::string("paintToProxy/") + c + "/real_time")
                                     ? r.times.at(std::string("paintToProxy/") + c + "/real_time")
                                     : -1;
            const double copy = r.times.count(std::string("memcpyBytes/") + c + "/real_time")
                                    ? r.times.at(std::string("memcpyBytes/") + c + "/real_time")
                                    : -1;
            const double call = r.times.count("queuedCall/real_time") ? r.times.at("queuedCall/real_time") : -1;
            if (paint > 0 && copy > 0 && call > 0)
                std::printf("%-9s paint %.1f us, memcpy %.1f us, queued call %.1f us: paint / (1.25 memcpy + call) = %.2f "
                            "(aim <= 1)\n",
                            c, paint / 1000, copy / 1000, call / 1000, paint / (1.25 * copy + call));
        }
        // Runs after the timed benchmarks, whichever of them were selected, and starts an engine
        // of its own.
        stall();
    });
}
