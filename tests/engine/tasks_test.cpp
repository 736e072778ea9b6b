// Engine tasks, the call-now-or-post rule and DeleteOnThread, in both
// thread layouts.

#include "tests/engine/probe.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "objectmodel/vjstask.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace {

// Most tests go through thread 0 and thread 5 in turn, because thread 0 is the test's own thread
// in one of the layouts and a separate thread in the other.
class TaskTest : public vtest::EngineLayoutTest {
protected:
    // These tests are about the engine's delays: the real ones.
    void SetUp() override
    {
        // Set before the base SetUp, so that whatever it starts already sees the scale. The delay
        // test compares a clock with 60 and 120, which shortened delays would undercut.
        hostsim::setDelayedTaskScale(1);
        ASSERT_EQ(hostsim::delayedTaskScale(), 1.0);
        vtest::EngineLayoutTest::SetUp();
    }

    IJSApiCefService *service() { return GetJSApiCefService(); }

    // Keeps thread tid busy until open() so that later tasks stay queued.
    // Needless for the Qt thread, whose tasks wait for the event loop anyway.
    struct Gate {
        // One side writes each flag and the other spins on it: the test sets open, the blocked
        // thread sets entered. Both are atomic because the two sides run on different threads.
        std::atomic<bool> open{false};
        std::atomic<bool> entered{false};
        void wait()
        {
            // Set before the spin, so that close() can tell a thread that is really held from one
            // that has not reached the task yet.
            entered = true;
            while (!open)
                std::this_thread::yield();
        }
    };
    // True only for thread 0 in the Qt layout. A gate there would hang the test, since the thread
    // spinning in wait() would be the one that has to open it.
    bool runsOnTestThread(int tid) const { return tid == 0 && qtLayout(); }
    // AddRef and Release return constants and count nothing, so no caller's Release can free the
    // task. The gates vector owns it.
    struct GateTask : IJSApiCefTask {
        Gate *gate = nullptr;
        HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        HRESULT Execute() override { gate->wait(); return S_OK; }
    };
    void close(int tid, Gate &gate)
    {
        if (runsOnTestThread(tid))
            return;
        gates.emplace_back(new GateTask);  // uncounted; freed with the fixture
        // Must be set before the post, because Execute reads it on the other thread as soon as the
        // task is taken.
        gates.back()->gate = &gate;
        ASSERT_EQ(service()->PostTask(tid, gates.back().get()), S_OK);
        // When this loop ends the thread is inside Execute, and whatever is posted next stays
        // queued until the gate opens. The gate is a local of the test, so the test has to open it
        // and wait for idle before leaving that scope.
        while (!gate.entered)
            std::this_thread::yield();
    }
    // Each task is allocated on its own, so its address stays valid when the vector grows while
    // the engine still uses the plain pointer.
    std::vector<std::unique_ptr<GateTask>> gates;
};

TEST_P(TaskTest, KeepsPostingOrderUnderLoadFromSeveralThreads)
{
    for (int tid : {0, 5}) {
        ProbeLog log;
        qz_stdptr<IProbe> probe = makeProbe(&log);
        std::mutex orderMutex;  // makes one global posting sequence
        int next = 0;
        constexpr int kThreads = 4, kPerThread = 1500;
        std::vector<std::thread> posters;
        for (int p = 0; p < kThreads; ++p) {
            posters.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i) {
                    // The lock covers both taking the number and posting. Without it one thread
                    // could take 7, be overtaken by another that posts 8, and the log would show a
                    // wrong order although the queue kept its own.
                    std::lock_guard<std::mutex> lock(orderMutex);
                    qz_stdptr<IJSApiCefTask> task;
                    JSApiCef::createTask(task, &IProbe::hit, probe, next++);
                    ASSERT_EQ(service()->PostTask(tid, task), S_OK);
                }
            });
        }
        for (auto &t : posters)
            t.join();
        ASSERT_TRUE(hostsim::waitEngineIdle(20000));
        const auto hits = log.snapshot();
        ASSERT_EQ(int(hits.size()), kThreads * kPerThread);
        // Four threads post 1500 tasks each, so the arguments run from 0 to 5999, and each must
        // sit at the index equal to its own value. The second member of a hit is the thread it ran
        // on.
        for (int i = 0; i < int(hits.size()); ++i) {
            ASSERT_EQ(hits[i].first, i) << "thread " << tid;
            ASSERT_EQ(hits[i].second, tid);
        }
        EXPECT_EQ(refCount(probe), 1) << "every task gave its target reference back";
    }
}

TEST_P(TaskTest, DelayedTaskWaitsItsDelayAndLetsLaterTasksPass)
{
    for (int tid : {0, 5}) {
        ProbeLog log;
        qz_stdptr<IProbe> probe = makeProbe(&log);
        QElapsedTimer clock;
        // Started before the posts, so the time read later includes the whole delay. Only lower
        // bounds are checked, because a busy machine may run the tasks later.
        clock.start();
        qz_stdptr<IJSApiCefTask> delayed, late, now;
        JSApiCef::createTask(delayed, &IProbe::hit, probe, 1);
        JSApiCef::createTask(late, &IProbe::hit, probe, 2);
        JSApiCef::createTask(now, &IProbe::hit, probe, 3);
        // The longer delay is posted first and the undelayed task last, so the expected run order
        // 3, 1, 2 is the reverse of the posting order.
        ASSERT_EQ(service()->PostDelayedTask(tid, late, 120), S_OK);
        ASSERT_EQ(service()->PostDelayedTask(tid, delayed, 60), S_OK);
        ASSERT_EQ(service()->PostTask(tid, now), S_OK);
        // From here on only the engine's references keep the three tasks alive.
        delayed.clear();
        late.clear();
        now.clear();

        ASSERT_TRUE(vtest::waitUntil([&] { return log.count >= 1; }));
        // Later hits may already be in the log by now, but the first entry stays the first.
        EXPECT_EQ(log.snapshot().front().first, 3);
        ASSERT_TRUE(vtest::waitUntil([&] { return log.count >= 2; }));
        EXPECT_GE(clock.elapsed(), 60);
        ASSERT_TRUE(vtest::waitUntil([&] { return log.count >= 3; }));
        EXPECT_GE(clock.elapsed(), 120);
        const auto hits = log.snapshot();
        EXPECT_EQ(hits[1].first, 1);
        EXPECT_EQ(hits[2].first, 2);
        EXPECT_EQ(hits[2].second, tid);
    }
}

TEST_P(TaskTest, TargetOutlivesItsLastOutsideReferenceUntilTheTaskEnds)
{
    for (int tid : {0, 5}) {
        // Declared outside the inner scope because the probe writes to the log when it is
        // destroyed, which happens after that scope has ended.
        ProbeLog log;
        Gate gate;
        close(tid, gate);
        {
            qz_stdptr<IProbe> probe = makeProbe(&log);
            qz_stdptr<IJSApiCefTask> task;
            JSApiCef::createTask(task, &IProbe::note, probe, QStringLiteral("late"), 7);
            EXPECT_EQ(refCount(probe), 2);  // ours and the task's
            ASSERT_EQ(service()->PostTask(tid, task), S_OK);
        }  // our references go before the task runs
        // destroyedOn reads -2 as long as no probe using this log has been destroyed; afterwards
        // it holds the thread where that happened.
        EXPECT_EQ(log.destroyedOn.load(), -2) << "target still alive";
        gate.open = true;
        ASSERT_TRUE(hostsim::waitEngineIdle());
        ASSERT_EQ(log.notes.size(), 1u);
        EXPECT_EQ(log.notes[0], QStringLiteral("late:7"));
        EXPECT_EQ(log.destroyedOn.load(), tid) << "the task's reference was the last, dropped on its thread";
    }
}

TEST_P(TaskTest, ArgumentsAreCopiesMadeWhenTheTaskIsCreated)
{
    ProbeLog log;
    qz_stdptr<IProbe> probe = makeProbe(&log);
    Gate gate;
    close(5, gate);
    QString text = QStringLiteral("before");
    qz_stdptr<IJSApiCefTask> task;
    JSApiCef::createTask(task, &IProbe::note, probe, text, 1);
    // The change falls between creating and posting. A task that read its arguments when posted or
    // run would note "after:1" instead.
    text = QStringLiteral("after");
    ASSERT_EQ(service()->PostTask(5, task), S_OK);
    task.clear();
    gate.open = true;
    ASSERT_TRUE(hostsim::waitEngineIdle());
    ASSERT_EQ(log.notes.size(), 1u);
    EXPECT_EQ(log.notes[0], QStringLiteral("before:1"));
}

TEST_P(TaskTest, CallOrPostRunsInlineOnTheTargetThreadAndPostsOtherwise)
{
    for (int tid : {0, 5}) {
        ProbeLog log;
        qz_stdptr<IProbe> probe = makeProbe(&log);
        // The counter is a running total, so the checks below use the difference from this value.
        const int64_t runBefore = hostsim::tasksRun(tid);

        // From a task already on tid: the call happens before callOrPost returns.
        struct Inline : IJSApiCefTask {
            IProbe *probe;
            ProbeLog *log;
            int tid;
            // The hit count read right after callOrPost returned, or -1 if the task has not run or
            // the call was refused.
            std::atomic<int> seenInline{-1};
            HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
            uint32_t AddRef() override { return 2; }
            uint32_t Release() override { return 1; }
            HRESULT Execute() override
            {
                // Nothing else has hit this log yet, so a count of 1 means the call was made
                // inside callOrPost, while 0 would mean it was only queued.
                const bool ok = JSApiCef::callOrPost(tid, &IProbe::hit, qz_stdptr<IProbe>(probe), 10);
                seenInline = ok ? log->count.load() : -1;
                return S_OK;
            }
        } onThread;
        onThread.probe = probe;
        onThread.log = &log;
        onThread.tid = tid;
        // The task is a local with constant counts, so the wait for idle on the next line must
        // come before it goes out of scope.
        ASSERT_EQ(service()->PostTask(tid, &onThread), S_OK);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(onThread.seenInline.load(), 1);
        EXPECT_EQ(hostsim::tasksRun(tid), runBefore + 1) << "no second task was made";

        // From the test thread: inline only where it is that thread.
        ASSERT_TRUE(JSApiCef::callOrPost(tid, &IProbe::hit, probe, 11));
        if (runsOnTestThread(tid)) {
            EXPECT_EQ(log.count.load(), 2);
        }
        ASSERT_TRUE(hostsim::waitEngineIdle());
        const auto hits = log.snapshot();
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_EQ(hits[1], std::make_pair(11, tid));
        // The Inline task accounts for one run. The call with 11 adds a second only where it had
        // to be posted, so thread 0 in the Qt layout ends at 1 and the other combinations at 2.
        EXPECT_EQ(hostsim::tasksRun(tid), runBefore + (runsOnTestThread(tid) ? 1 : 2));
        EXPECT_EQ(refCount(probe), 1);
    }
}

TEST_P(TaskTest, DeleteOnThreadDestroysOnTheNamedThreadAfterTheLastHolder)
{
    // The thread number is a template argument of the holder, so it has to be a compile-time
    // constant. The tag's type carries it into the lambda.
    auto check = [&](auto tag) {
        constexpr int tid = decltype(tag)::value;
        ProbeLog log;
        auto *holder = vbase::VComObject<VJSDeleteOnThread<Probe, tid>>::CreateInstance();
        ASSERT_TRUE(holder->init(&log));
        ASSERT_NE(holder->get(), nullptr);
        holder->get()->hit(1);  // reachable although init dropped its own reference
        EXPECT_EQ(refCount(holder->get()), 1) << "only the service's keeper holds it";

        holder->AddRef();   // a second holder reference
        holder->Release();  // not the last
        ASSERT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(log.destroyedOn.load(), -2);

        // Taken while the object still exists. Later it is only compared with the addresses in the
        // records, never dereferenced.
        const void *object = static_cast<IUnknown *>(holder->get());
        holder->Release();  // last holder, released on the test thread
        ASSERT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(log.destroyedOn.load(), tid);
        // The loop skips records of other objects and would pass without finding this one, hence
        // the flag.
        bool recorded = false;
        for (const auto &r : hostsim::deleteOnThreadRecords()) {
            if (r.object == object) {
                recorded = true;
                EXPECT_EQ(r.requestedThread, tid);
                EXPECT_EQ(r.releasedOnThread, tid);
                EXPECT_TRUE(r.destroyed);
            }
        }
        EXPECT_TRUE(recorded);
    };
    check(std::integral_constant<int, 0>());
    check(std::integral_constant<int, 5>());
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
}

TEST_P(TaskTest, DeleteOnThreadWaitsForOtherReferencesToTheObject)
{
    ProbeLog log;
    auto *holder = vbase::VComObject<VJSDeleteOnThread<Probe, 5>>::CreateInstance();
    ASSERT_TRUE(holder->init(&log));
    // With this reference held, the holder's release on thread 5 is not the last one and must
    // leave the object alive.
    qz_stdptr<IProbe> extra(holder->get());
    holder->Release();
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(log.destroyedOn.load(), -2);
    extra.clear();  // now the last reference, here
    // The object dies on the thread that drops the last reference, here the test thread. Its
    // engine number depends on the layout, so it is asked for instead of written out.
    EXPECT_EQ(log.destroyedOn.load(), hostsim::currentEngineThread());
}

TEST_P(TaskTest, StoppingWithTasksPendingRunsOrReleasesEveryOne)
{
    ProbeLog log;
    {
        // The inner scope drops the test's own reference, which leaves the queued tasks as the
        // only owners of the probe.
        qz_stdptr<IProbe> probe = makeProbe(&log);
        for (int tid : {0, 5}) {
            for (int i = 0; i < 200; ++i) {
                qz_stdptr<IJSApiCefTask> task;
                JSApiCef::createTask(task, &IProbe::hit, probe, i);
                service()->PostTask(tid, task);
            }
            // Its delay is far longer than the test, so it is still waiting when the engine stops.
            // A run would raise the count above 2 x 200 = 400.
            qz_stdptr<IJSApiCefTask> never;
            JSApiCef::createTask(never, &IProbe::hit, probe, -1);
            ASSERT_EQ(service()->PostDelayedTask(tid, never, 60000), S_OK);
        }
        auto *holder = vbase::VComObject<VJSDeleteOnThread<Probe, 0>>::CreateInstance();
        // Made without a log, so that its destruction cannot set log.destroyedOn in place of the
        // probe above.
        ASSERT_TRUE(holder->init(nullptr));
        // Released just before the stop, so its deletion may still be pending then. The count of
        // live objects at the end covers it.
        holder->Release();
    }
    hostsim::setLogEcho(false);
    hostsim::stopEngine();
    EXPECT_EQ(GetJSApiCefService(), nullptr);
    EXPECT_EQ(log.count.load(), 400) << "due tasks ran, delayed ones did not";
    EXPECT_NE(log.destroyedOn.load(), -2) << "target freed once the last task was dropped";
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
}

TEST_P(TaskTest, TaskCountsOnlyThroughItsWrapper)
{
    ProbeLog log;
    qz_stdptr<IProbe> probe = makeProbe(&log);
    qz_stdptr<IJSApiCefTask> task;
    JSApiCef::createTask(task, &IProbe::hit, probe, 5);
    EXPECT_EQ(refCount(task), 1);

    using Bare = JSApiCef::VJSTaskImp<std::function<void()>>;
    // Built directly on the stack, without the wrapper that createTask supplies. Its own AddRef
    // and Release count nothing and return the error code.
    Bare bare([] {});
    EXPECT_EQ(bare.AddRef(), uint32_t(E_INVALIDARG));
    EXPECT_EQ(bare.Release(), uint32_t(E_INVALIDARG));

    qz_stdptr<IUnknown> unknown(task);
    // Asking a COM object for IUnknown must lead to the same identity, here the very address of
    // the task pointer.
    EXPECT_EQ(static_cast<void *>(unknown.get()), static_cast<void *>(task.get()));

    // Null target: nothing called, still S_OK.
    qz_stdptr<IJSApiCefTask> empty;
    JSApiCef::createTask(empty, &IProbe::hit, qz_stdptr<IProbe>(), 1);
    EXPECT_EQ(empty->Execute(), S_OK);
    // Execute is called directly, without the engine. The total of 1 below comes from this call
    // alone and shows that the empty task hit nothing.
    EXPECT_EQ(task->Execute(), S_OK);
    EXPECT_EQ(log.count.load(), 1);
}

// A plain (non-COM) target is held by pointer.
struct PlainApp {
    int calls = 0;
    // Adding the length proves that the argument arrived as well as the call: "abc" gives 3.
    void create(const QString &what) { calls += what.size(); }
};

TEST_P(TaskTest, PlainPointerTargetIsCalledWithoutCounting)
{
    PlainApp app;
    ASSERT_TRUE(JSApiCef::postToThread(0, 0, &PlainApp::create, &app, QStringLiteral("abc")));
    // The task holds only the address of a local, so it must have run before app goes out of
    // scope.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(app.calls, 3);
}

VTEST_ENGINE_LAYOUTS(TaskTest);

TEST(TaskWithoutEngine, CallersReturnQuietly)
{
    // There is no fixture here, and an engine left running by an earlier test would make the
    // refusals below meaningless.
    ASSERT_EQ(GetJSApiCefService(), nullptr);
    ProbeLog log;
    qz_stdptr<IProbe> probe = makeProbe(&log);
    EXPECT_FALSE(JSApiCef::currentlyOn(0));
    EXPECT_FALSE(JSApiCef::callOrPost(0, &IProbe::hit, probe, 1));
    EXPECT_FALSE(JSApiCef::postToThread(5, 10, &IProbe::hit, probe, 1));
    EXPECT_EQ(log.count.load(), 0);
    // A refused call must not keep a reference to its target, so only the test's own remains.
    EXPECT_EQ(refCount(probe), 1);

    hostsim::setLogEcho(false);
    auto *holder = vbase::VComObject<VJSDeleteOnThread<Probe, 5>>::CreateInstance();
    EXPECT_FALSE(holder->init(&log));
    EXPECT_EQ(holder->get(), nullptr);
    // The holder has no object to delete at this point, and releasing it must work without a
    // service too.
    holder->Release();
    EXPECT_EQ(log.destroyedOn.load(), -2) << "no object was made";
}

} // namespace
