// The off-screen widget: a frame from the view handler's OnPaint (where the
// proxy hands it over) until its region is in the backing store, at 1080p
// and 2160p, full and 64 × 64, opaque and translucent, beside a memcpy of
// the dirty bytes and a bare queued call. Then input: 1000 mouse moves a
// second for 5 s in both layouts (queue high-water on thread 0, moves
// recorded in order; VBENCH_NO_STEADY_MOVES skips it), and one move's cost
// beside a bare PostTask.

#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "objectmodel/vjstask.h"
#include "osr/vxcefosrview.h"
#include "osr/vxcefosrwidget.h"
#include "webview/vxcefwebview.h"

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vbench::memcpyBytes;

// Everything posted runs, the update request among it (as the loop would).
void flushUpdates() { QCoreApplication::sendPostedEvents(); }

// A window of the frame's size with the widget over all of it, as over a
// web view.
struct Screen {
    // Leaves the widget shown and painted once, so the timed loops start from a settled window and
    // not from its first show.
    Screen(int w, int h, bool opaque)
    {
        parent.resize(w, h);
        parent.setAutoFillBackground(true);
        widget = new VxCefOsrWidget(&parent);
        // Alpha 255 against alpha 0 is all that sets the opaque cases apart from the translucent
        // ones; window, frames and regions are the same for both.
        widget->setBackgroundColour(opaque ? 0xFFFFFFFFu : 0u);
        widget->resize(w, h);
        parent.show();
        QImage first(w, h, QImage::Format_ARGB32_Premultiplied);
        first.fill(0xFF336699u);
        VxOsrFrameList frames{{QRect(0, 0, w, h), first}};
        // A first full frame goes in before timing starts, so a later 64 × 64 frame is a patch on
        // existing content.
        widget->handler()->OnPaint(false, frames, true);
        QApplication::processEvents();
        flushUpdates();
    }
    QWidget parent;
    // A child of parent, which deletes it; the pointer must not be deleted here.
    VxCefOsrWidget *widget = nullptr;
};

// Times one OnPaint together with the repaint it asks for. Images are allocated and filled before
// the loop, and putting a QImage in the list shares its pixels, so no frame copy is added on this
// side.
void paintToBackingStore(benchmark::State &state, int w, int h, bool full, bool opaque)
{
    Screen screen(w, h, opaque);
    QImage frames[2] = {QImage(w, h, QImage::Format_ARGB32_Premultiplied),
                        QImage(w, h, QImage::Format_ARGB32_Premultiplied)};
    frames[0].fill(0xFF112233u);
    frames[1].fill(0xFF445566u);
    QImage part(64, 64, QImage::Format_ARGB32_Premultiplied);
    part.fill(0xFF778899u);
    // Alternates between 1 and 0 as it counts up. Full frames switch between two colours, and the
    // small frame sits at x = 129, then 128, then 129, so consecutive updates are never identical.
    int flip = 0;
    for (auto _ : state) {
        VxOsrFrameList list;
        if (full)
            list.emplace_back(QRect(0, 0, w, h), frames[++flip & 1]);
        else
            list.emplace_back(QRect(128 + (++flip & 1), 128, 64, 64), part);
        screen.widget->handler()->OnPaint(false, list, full);
        // Runs the repaint inside the timed iteration. Without it the loop would time OnPaint
        // alone, and the update requests of many frames could merge into one.
        flushUpdates();
    }
}

// The queued call a frame arrives by: from engine thread 0 (its own thread)
// to a receiver on the Qt thread, until it ran there.
struct Relay {
    // Runs on the engine thread and only posts; the lambda runs on the receiver's thread. It
    // captures this, so the Relay must outlive every call it has queued.
    void run() { QMetaObject::invokeMethod(receiver, [this] { ++*arrived; }, Qt::QueuedConnection); }
    QObject *receiver;
    // A plain int is enough: the engine thread passes the pointer along, and only the Qt thread
    // reads or changes the number.
    int *arrived;
};

void queuedCall(benchmark::State &state)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        // The inner block destroys the receiver and the relay before the engine is stopped.
        QObject receiver;
        int arrived = 0;
        Relay relay{&receiver, &arrived};
        for (auto _ : state) {
            // One call is in flight at a time, so the result is the delay of a single hand-over
            // and not a throughput.
            const int target = arrived + 1;
            vbase::qz_comptr<IJSApiCefTask> task;
            JSApiCef::createTask(task, &Relay::run, &relay);
            GetJSApiCefService()->PostTask(0, task);
            // processEvents returns at once when nothing is pending, so this spins and the time of
            // waking a sleeping Qt thread stays out of the result.
            while (arrived != target)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        // The count can reach its target while the engine thread is still returning from
        // Relay::run, so the engine must be idle before the relay goes.
        hostsim::waitEngineIdle();
    }
    hostsim::stopEngine();
}

// UseRealTime adds "/real_time" to the reported name. main builds the same strings from the
// capture names, so a case renamed here drops out of the ratios there without an error.
BENCHMARK_CAPTURE(paintToBackingStore, hd_full, 1920, 1080, true, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToBackingStore, hd_full_translucent, 1920, 1080, true, false)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, hd_full, 1920, 1080, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToBackingStore, hd_64, 1920, 1080, false, true)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, hd_64, 1920, 1080, false)->UseRealTime();
BENCHMARK_CAPTURE(paintToBackingStore, uhd_full, 3840, 2160, true, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToBackingStore, uhd_full_translucent, 3840, 2160, true, false)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, uhd_full, 3840, 2160, true)->UseRealTime();
BENCHMARK_CAPTURE(paintToBackingStore, uhd_64, 3840, 2160, false, true)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBytes, uhd_64, 3840, 2160, false)->UseRealTime();
BENCHMARK(queuedCall)->UseRealTime();

// ---- input

struct OsrPage {
    explicit OsrPage(hostsim::EngineLayout layout)
    {
        hostsim::startEngine(layout);
        view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
        view->resize(400, 300);
        view->setOsrEnable(true);
        view->setUseQOsrWidget(true);
        view->show();
        // Browsers made before this page may still be listed, so only a list longer than this
        // count shows the new one.
        const int before = hostsim::createdBrowsers().size();
        view->createBrowser(QStringLiteral("https://bench.test/osr"), QNetworkProxy(QNetworkProxy::NoProxy),
                            dir.path() + QStringLiteral("/cache"), dir.path() + QStringLiteral("/cookies"));
        // Keeps the Qt loop turning until the new browser is marked as reported; its identifier is
        // read only then.
        for (;;) {
            const auto all = hostsim::createdBrowsers();
            if (all.size() > before && all.last().reported) {
                id = all.last().identifier;
                break;
            }
            QCoreApplication::processEvents();
        }
        hostsim::waitEngineIdle();
        widget = qobject_cast<VxCefOsrWidget *>(view->getCefOsrViewDelegate()->hasWidget());
        hostsim::browserRecord(id).browser->GetHost(host.receive());
    }
    ~OsrPage()
    {
        // The order matters: the host reference and the view go while the engine still runs, then
        // its remaining work drains, then it stops. Left to the member destructors, both would be
        // released after stopEngine.
        host.clear();
        view.reset();
        hostsim::waitEngineIdle();
        hostsim::stopEngine();
    }
    // Columns wrap at the view's width of 400, so move(401) lands on column 1. sendEvent delivers
    // within the call, so no move waits in Qt's queue or is merged with the next.
    void move(int x)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x % 400, 7), QPointF(x % 400, 7), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    }
    // Declared first and so destroyed last: the cache and cookie folders exist until the view is
    // gone and the engine has stopped.
    QTemporaryDir dir;
    std::unique_ptr<VxCefWebView> view;
    VxCefOsrWidget *widget = nullptr;
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    int id = 0;
};

void mouseMoveEvent(benchmark::State &state, hostsim::EngineLayout layout)
{
    OsrPage page(layout);
    int x = 0;
    for (auto _ : state) {
        page.move(++x);
        // Every 256 moves the engine catches up with the clock paused, which keeps its backlog
        // bounded without charging the drain to the moves.
        if ((x & 255) == 0) {
            state.PauseTiming();
            hostsim::waitEngineIdle();
            state.ResumeTiming();
        }
    }
}

// The module's own part of a move: what the widget does with it, without
// Qt's delivery of the event to the widget.
void viewMouseMove(benchmark::State &state, hostsim::EngineLayout layout)
{
    OsrPage page(layout);
    IVCefOsrView *view = page.widget->view();
    // The events are made beforehand: making one is Qt's part, not the view's.
    std::vector<std::unique_ptr<QMouseEvent>> events;
    // One event for each column from 0 to 399, so the index x % 400 below picks the event whose
    // position equals the screen point set just before it.
    for (int i = 0; i < 400; ++i)
        events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(i, 7), QPointF(i, 7), Qt::NoButton,
                                                       Qt::NoButton, Qt::NoModifier));
    int x = 0;
    for (auto _ : state) {
        ++x;
        view->setScreenPoint(QPoint(x % 400, 7));
        view->mouseEvent(events[size_t(x % 400)].get());
        if ((x & 255) == 0) {
            state.PauseTiming();
            hostsim::waitEngineIdle();
            state.ResumeTiming();
        }
    }
}

// The cheapest possible task body, so that barePostTask measures creating and posting a task and
// little else.
struct Nothing {
    void run() {}
};

void barePostTask(benchmark::State &state, hostsim::EngineLayout layout)
{
    hostsim::startEngine(layout);
    {
        Nothing nothing;
        int n = 0;
        for (auto _ : state) {
            vbase::qz_comptr<IJSApiCefTask> task;
            JSApiCef::createTask(task, &Nothing::run, &nothing);
            GetJSApiCefService()->PostTask(0, task);
            // Drains at the same interval of 256 as the mouse benchmarks, so both sides of the
            // ratio run with a similar backlog.
            if ((++n & 255) == 0) {
                state.PauseTiming();
                hostsim::waitEngineIdle();
                state.ResumeTiming();
            }
        }
        // Up to 255 tasks may still be queued after the loop, and they point to the local object,
        // so they must finish before the block ends.
        hostsim::waitEngineIdle();
    }
    hostsim::stopEngine();
}

BENCHMARK_CAPTURE(mouseMoveEvent, separate, hostsim::EngineLayout::Separate)->UseRealTime();
BENCHMARK_CAPTURE(viewMouseMove, separate, hostsim::EngineLayout::Separate)->UseRealTime();
BENCHMARK_CAPTURE(barePostTask, separate, hostsim::EngineLayout::Separate)->UseRealTime();
BENCHMARK_CAPTURE(mouseMoveEvent, qt, hostsim::EngineLayout::Qt)->UseRealTime();
BENCHMARK_CAPTURE(viewMouseMove, qt, hostsim::EngineLayout::Qt)->UseRealTime();
BENCHMARK_CAPTURE(barePostTask, qt, hostsim::EngineLayout::Qt)->UseRealTime();

// 1000 moves a second for 5 s, the Qt loop running between them.
void steadyMoves(hostsim::EngineLayout layout, const char *name)
{
    OsrPage page(layout);
    // Calls recorded while the page was set up are skipped later by starting at this index.
    const auto before = hostsim::fakeCallsOf(page.host.get()).size();
    // Reset after the page is ready, so the high-water mark covers the moves and not the browser's
    // creation.
    hostsim::resetQueueHighWater();
    QElapsedTimer clock;
    clock.start();
    const int total = 5000;
    // Move i is held until i milliseconds after the start, measured from one fixed point. A late
    // move therefore does not push back the ones after it: if move 2 ends at 2.6 ms, move 3 still
    // ends its wait at 3 ms.
    for (int i = 1; i <= total; ++i) {
        page.move(i);
        // The loop runs after every move, also when the driver fell behind.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        while (clock.nsecsElapsed() < qint64(i) * 1000000);
    }
    // The last moves may still be on their way to the host; reading the record earlier would count
    // them as lost.
    hostsim::waitEngineIdle();
    const auto calls = hostsim::fakeCallsOf(page.host.get());
    int moves = 0;
    bool ordered = true;
    for (int i = before; i < calls.size(); ++i) {
        if (calls[i].op != QLatin1String("SendMouseMoveEvent"))
            continue;
        ++moves;
        // The nth recorded move must carry column n % 400, as page.move started at 1. The comma
        // keeps "1," from matching "10,". A lost move also shows up here: without move 5, the
        // fifth record starts with "6,".
        ordered &= calls[i].detail.startsWith(QString::number(moves % 400) + QLatin1Char(','));
    }
    std::printf("moves %-8s: %d of %d recorded, %s, thread-0 queue high-water %lld (aim <= 8)\n", name, moves, total,
                ordered ? "in order" : "OUT OF ORDER", (long long)hostsim::queueHighWater(0));
}

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](const vbench::RatioReporter &r) {
        // A benchmark that did not run, for example because of a filter, gives -1, and the checks
        // for values above 0 then leave its line out.
        auto t = [&](const std::string &n) { return r.times.count(n) ? r.times.at(n) : -1.0; };
        const double call = t("queuedCall/real_time");
        for (const char *c : {"hd_full", "hd_64", "uhd_full", "uhd_64"}) {
            const double paint = t(std::string("paintToBackingStore/") + c + "/real_time");
            const double copy = t(std::string("memcpyBytes/") + c + "/real_time");
            // Times are in nanoseconds, hence the division by 1000 for display. With a memcpy of
            // 400 us and a call of 10 us the allowance is 510 us, so a paint of 459 us prints
            // 0.90.
            if (paint > 0 && copy > 0 && call > 0)
                std::printf("%-9s paint %.1f us, memcpy %.1f us, queued call %.2f us: paint / (1.25 memcpy + call) "
                            "= %.2f (aim <= 1)\n",
                            c, paint / 1000, copy / 1000, call / 1000, paint / (1.25 * copy + call));
        }
        for (const char *c : {"hd_full", "uhd_full"}) {
            const double trans = t(std::string("paintToBackingStore/") + c + "_translucent/real_time");
            const double copy = t(std::string("memcpyBytes/") + c + "/real_time");
            if (trans > 0 && copy > 0)
                std::printf("%-9s translucent paint / memcpy = %.2f\n", c, trans / copy);
        }
        r.printRatio("mouseMoveEvent/separate/real_time", "barePostTask/separate/real_time", 2.0);
        r.printRatio("mouseMoveEvent/qt/real_time", "barePostTask/qt/real_time", 2.0);
        r.printRatio("viewMouseMove/separate/real_time", "barePostTask/separate/real_time", 2.0);
        r.printRatio("viewMouseMove/qt/real_time", "barePostTask/qt/real_time", 2.0);
        // Unset and empty both count as empty, so any other value, even 0, skips the two runs of
        // about five seconds each.
        if (qEnvironmentVariableIsEmpty("VBENCH_NO_STEADY_MOVES")) {
            steadyMoves(hostsim::EngineLayout::Separate, "separate");
            steadyMoves(hostsim::EngineLayout::Qt, "qt");
        }
    });
}
