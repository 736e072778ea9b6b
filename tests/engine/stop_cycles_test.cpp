// Starting and stopping the engine many times with work in flight on both
// threads: tasks, tasks that post on, delayed tasks and tasks that spin a
// nested event loop. Every stop must end (a lost drain or quit hangs the
// test), run what was due once and in order, on its own thread, and let go
// of everything else.

#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/vjstask.h"
#include "tests/support/engine_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Token {};

// What ran, per engine thread, in the order it ran.
struct Recorder {
    std::mutex mutex;
    std::vector<int> ran[2];  // sequence numbers on thread 0 and 5
    std::atomic<int> wrongThread{0};
    std::atomic<int> nestedEntered{0};

    static int slot(int tid) { return tid == 0 ? 0 : 1; }
    void note(int tid, int seq)
    {
        if (hostsim::currentEngineThread() != tid)
            ++wrongThread;
        std::lock_guard<std::mutex> lock(mutex);
        ran[slot(tid)].push_back(seq);
    }

    void plain(int tid, int seq, std::shared_ptr<Token>) { note(tid, seq); }
    // Runs a nested loop that ends by itself, as a modal dialog would.
    void nested(int tid, int seq, std::shared_ptr<Token>)
    {
        note(tid, seq);
        ++nestedEntered;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Posts on to the other thread; refused once the engine stops.
    void relay(int tid, int seq, std::shared_ptr<Token> token)
    {
        note(tid, seq);
        JSApiCef::postToThread(tid == 0 ? 5 : 0, 0, &Recorder::plain, this, tid == 0 ? 5 : 0, -1, token);
    }
    // Keeps its thread until the test has posted the rest, so that they run
    // as one batch.
    void hold(std::shared_ptr<Token>)
    {
        while (!released)
            std::this_thread::yield();
    }
    std::atomic<bool> released{false};
    // Delayed: may run when due or be dropped at the stop.
    void late(int tid, int seq, std::shared_ptr<Token>) { note(tid, -2 - seq); }
};

// Each warning a Qt call prints (timers touched from a wrong thread, events
// for a deleted object) is a fault of the engine's threads.
std::atomic<int> g_qtWarnings{0};
QtMessageHandler g_previous = nullptr;
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++g_qtWarnings;
    g_previous(type, context, text);
}

class StopCycles : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        hostsim::setDelayedTaskScale(1);  // the 60 s tasks must stay delayed
        ASSERT_EQ(hostsim::delayedTaskScale(), 1.0);
        vtest::EngineLayoutTest::SetUp();
        hostsim::setLogEcho(false);
        g_previous = qInstallMessageHandler(countWarnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_previous);
        vtest::EngineLayoutTest::TearDown();
    }
};

TEST_P(StopCycles, EveryStopEndsRunsWhatWasDueInOrderAndReleasesTheRest)
{
    constexpr int kCycles = 2000;
    std::mt19937 random(7);
    auto token = std::make_shared<Token>();
    int cycles = 0;
    int64_t nestedRuns = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle > 0)
            hostsim::startEngine(layout());
        Recorder rec;
        int posted[2] = {0, 0};
        for (int tid : {0, 5}) {
            int &seq = posted[Recorder::slot(tid)];
            ASSERT_TRUE(JSApiCef::postToThread(tid, 0, &Recorder::hold, &rec, token));
            const int count = 1 + int(random() % 6);
            for (int i = 0; i < count; ++i) {
                const unsigned kind = random() % 4;
                if (kind == 0)
                    ASSERT_TRUE(JSApiCef::postToThread(tid, 0, &Recorder::nested, &rec, tid, seq++, token));
                else if (kind == 1)
                    ASSERT_TRUE(JSApiCef::postToThread(tid, 0, &Recorder::relay, &rec, tid, seq++, token));
                else
                    ASSERT_TRUE(JSApiCef::postToThread(tid, 0, &Recorder::plain, &rec, tid, seq++, token));
            }
            ASSERT_TRUE(JSApiCef::postToThread(tid, 1, &Recorder::late, &rec, tid, 0, token));
            ASSERT_TRUE(JSApiCef::postToThread(tid, 60000, &Recorder::late, &rec, tid, 1, token));
        }
        rec.released = true;
        // Stop at once, after a turn of the Qt loop, or once a nested loop
        // runs, with more posted behind the batch it is part of.
        switch (random() % 3) {
        case 0:
            break;
        case 1:
            QCoreApplication::processEvents();
            break;
        default:
            for (int spin = 0; spin < 1000 && rec.nestedEntered == 0; ++spin)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            for (int tid : {0, 5})
                ASSERT_TRUE(JSApiCef::postToThread(tid, 0, &Recorder::plain, &rec, tid,
                                                   posted[Recorder::slot(tid)]++, token));
            break;
        }
        hostsim::stopEngine();
        ASSERT_EQ(GetJSApiCefService(), nullptr);
        ASSERT_EQ(rec.wrongThread.load(), 0) << "cycle " << cycle;
        for (int tid : {0, 5}) {
            std::vector<int> due;
            for (int seq : rec.ran[Recorder::slot(tid)])
                if (seq >= 0)
                    due.push_back(seq);
            ASSERT_EQ(int(due.size()), posted[Recorder::slot(tid)]) << "thread " << tid << ", cycle " << cycle;
            for (int i = 0; i < int(due.size()); ++i)
                ASSERT_EQ(due[i], i) << "thread " << tid << ", cycle " << cycle;
            for (int seq : rec.ran[Recorder::slot(tid)])
                ASSERT_NE(seq, -3) << "the 60 s task ran, thread " << tid;
        }
        ASSERT_EQ(token.use_count(), 1) << "a task was kept after the stop, cycle " << cycle;
        ASSERT_EQ(g_qtWarnings.load(), 0) << "cycle " << cycle;
        nestedRuns += rec.nestedEntered;
        ++cycles;
    }
    EXPECT_EQ(cycles, kCycles);
    EXPECT_GT(nestedRuns, 0);
    hostsim::startEngine(layout());  // for the fixture's stop
}

VTEST_ENGINE_LAYOUTS(StopCycles);

} // namespace

// A program may stop the engine after its application has gone (a
// benchmark's main does): no event reaches a thread then, yet the stop
// ends, runs what was due on its own thread and lets go of the rest.
class StopWithoutApplication : public ::testing::TestWithParam<hostsim::EngineLayout> {};

TEST_P(StopWithoutApplication, EndsAndRunsWhatWasDue)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const hostsim::EngineLayout layout = GetParam();
    hostsim::setDelayedTaskScale(1);
    ASSERT_EQ(hostsim::delayedTaskScale(), 1.0);
    EXPECT_EXIT(
        {
            hostsim::setLogEcho(false);
            hostsim::startEngine(layout);
            Recorder rec;
            rec.released = true;
            auto token = std::make_shared<Token>();
            // Both threads are in their loops when the application goes
            // (Qt cannot end it under a thread that delivers an event).
            for (int tid : {0, 5})
                JSApiCef::postToThread(tid, 0, &Recorder::plain, &rec, tid, 0, token);
            hostsim::waitEngineIdle();
            // The child of the fork owns the test's application: end it here.
            QCoreApplication::instance()->~QCoreApplication();
            for (int tid : {0, 5}) {
                JSApiCef::postToThread(tid, 0, &Recorder::plain, &rec, tid, 1, token);
                JSApiCef::postToThread(tid, 60000, &Recorder::late, &rec, tid, 1, token);
            }
            hostsim::stopEngine();
            const std::vector<int> both(std::vector<int>{0, 1});
            const bool ran = rec.ran[0] == both && rec.ran[1] == both;
            const bool clean = GetJSApiCefService() == nullptr && token.use_count() == 1 && rec.wrongThread == 0;
            std::fprintf(stderr, "stopped: ran %d clean %d\n", int(ran), int(clean));
            std::_Exit(ran && clean ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stopped: ran 1 clean 1");
}

INSTANTIATE_TEST_SUITE_P(Layouts, StopWithoutApplication,
                         ::testing::Values(hostsim::EngineLayout::Separate, hostsim::EngineLayout::Qt),
                         vtest::engineLayoutParamName);
