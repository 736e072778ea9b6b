#include "browserhost/vxcefhandler_proxycall.h"
#include "hostsim/testing.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

class FakeProxy : public QObject {
    Q_OBJECT
public:
    bool hasPrivate = true;
    std::atomic<int> calls{0};
    QThread *lastThread = nullptr;

public slots:
    void notify(int value)
    {
        lastValue = value;
        lastThread = QThread::currentThread();
        ++calls;
    }
    bool answer(const QString &text)
    {
        lastThread = QThread::currentThread();
        ++calls;
        return text == QLatin1String("yes");
    }

public:
    int lastValue = 0;
};

bool vxProxyHasPrivate(const FakeProxy &proxy) { return proxy.hasPrivate; }

const std::wstring kTag = L"VxCefHandler test";

} // namespace

TEST(ProxyCall, AttachmentStrengths)
{
    QSharedPointer<FakeProxy> none;
    EXPECT_FALSE(vxcef::proxyMeets(none, vxcef::ProxyNeed::None));
    EXPECT_FALSE(vxcef::proxyMeets(none, vxcef::ProxyNeed::Set));
    EXPECT_FALSE(vxcef::proxyMeets(none, vxcef::ProxyNeed::Alive));

    auto proxy = QSharedPointer<FakeProxy>::create();
    EXPECT_TRUE(vxcef::proxyMeets(proxy, vxcef::ProxyNeed::Set));
    EXPECT_TRUE(vxcef::proxyMeets(proxy, vxcef::ProxyNeed::Alive));
    proxy->hasPrivate = false;
    EXPECT_TRUE(vxcef::proxyMeets(proxy, vxcef::ProxyNeed::Set));
    EXPECT_FALSE(vxcef::proxyMeets(proxy, vxcef::ProxyNeed::Alive));
    EXPECT_FALSE(vxcef::queueToProxy(proxy, vxcef::ProxyNeed::Alive, "notify", kTag, Q_ARG(int, 1)));
    vtest::pumpEvents();
    EXPECT_EQ(proxy->calls.load(), 0);
}

// On the proxy's own thread the call is direct and answers at once.
TEST(ProxyCall, SyncOnProxyThreadIsDirect)
{
    auto proxy = QSharedPointer<FakeProxy>::create();
    bool answer = false;
    ASSERT_TRUE(vxcef::callProxyAndWait(proxy, vxcef::ProxyNeed::Set, "answer", kTag,
                                        Q_RETURN_ARG(bool, answer), Q_ARG(QString, QStringLiteral("yes"))));
    EXPECT_TRUE(answer);
    EXPECT_EQ(proxy->lastThread, QThread::currentThread());
}

// From another thread the caller blocks until the proxy's thread answered.
TEST(ProxyCall, SyncFromOtherThreadBlocksUntilAnswered)
{
    auto proxy = QSharedPointer<FakeProxy>::create();
    std::atomic<bool> done{false};
    bool answer = false;
    std::thread worker([&] {
        vxcef::callProxyAndWait(proxy, vxcef::ProxyNeed::Set, "answer", kTag, Q_RETURN_ARG(bool, answer),
                                Q_ARG(QString, QStringLiteral("yes")));
        done = true;
    });
    EXPECT_TRUE(vtest::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(proxy->lastThread, proxy->thread());
}

TEST(ProxyCall, QueuedRunsLaterOnProxyThread)
{
    auto proxy = QSharedPointer<FakeProxy>::create();
    std::thread([&] {
        vxcef::queueToProxy(proxy, vxcef::ProxyNeed::Alive, "notify", kTag, Q_ARG(int, 42));
    }).join();
    EXPECT_TRUE(vtest::waitUntil([&] { return proxy->calls.load() == 1; }));
    EXPECT_EQ(proxy->lastValue, 42);
    EXPECT_EQ(proxy->lastThread, proxy->thread());
}

// A misspelt slot or argument type is logged, not dropped silently.
TEST(ProxyCall, FailedInvocationIsLogged)
{
    hostsim::clearLog();
    auto proxy = QSharedPointer<FakeProxy>::create();
    EXPECT_FALSE(vxcef::queueToProxy(proxy, vxcef::ProxyNeed::Set, "notify", kTag,
                                     Q_ARG(QString, QStringLiteral("wrong type"))));
    const auto lines = hostsim::findLog(QStringLiteral("invokeMethod failed: notify"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].tag, QString::fromStdWString(kTag));
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Warning);
}

// A wrong slot name on the waiting path is logged as well.
TEST(ProxyCall, FailedWaitingInvocationIsLogged)
{
    hostsim::clearLog();
    auto proxy = QSharedPointer<FakeProxy>::create();
    bool answer = true;
    EXPECT_FALSE(vxcef::callProxyAndWait(proxy, vxcef::ProxyNeed::Set, "noSuchAnswer", kTag,
                                         Q_RETURN_ARG(bool, answer)));
    EXPECT_TRUE(answer);
    const auto lines = hostsim::findLog(QStringLiteral("invokeMethod failed: noSuchAnswer"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].tag, QString::fromStdWString(kTag));
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Warning);
}

namespace {

// A thread without an event loop: it only waits to be told to end, so a
// call queued to an object living there is never run.
class StalledThread : public QThread {
public:
    QSemaphore endNow;

protected:
    void run() override { endNow.acquire(); }
};

class CallAndWait : public vtest::EngineLayoutTest {};

// Once the target's thread has ended, or ends while the caller waits, the
// caller gets false back and the body never runs; the give-up is logged.
TEST_P(CallAndWait, GivesUpOnceTheTargetThreadIsGone)
{
    for (int engineThread : {0, 5}) {
        for (bool endedBeforeTheCall : {false, true}) {
            SCOPED_TRACE(testing::Message() << "thread " << engineThread << ", ended before "
                                            << endedBeforeTheCall);
            hostsim::clearLog();
            StalledThread thread;
            QObject target;
            target.moveToThread(&thread);
            thread.start();
            if (endedBeforeTheCall) {
                thread.endNow.release();
                thread.wait();
            }
            std::atomic<bool> entered{false}, done{false}, ran{false}, answered{true};
            ASSERT_TRUE(vtest::postToEngine(engineThread, [&] {
                entered = true;
                answered = vxcef::callAndWait(&target, "stalled", kTag, [&] { ran = true; });
                done = true;
            }));
            // Ended from a thread of its own: in the qt layout engine thread
            // 0 is this thread, and it is the one waiting.
            std::thread ender([&] {
                while (!entered)
                    QThread::yieldCurrentThread();
                thread.endNow.release();
            });
            EXPECT_TRUE(vtest::waitUntil([&] { return done.load(); }));
            ender.join();
            thread.wait();
            EXPECT_FALSE(answered.load());
            EXPECT_FALSE(ran.load());
            EXPECT_EQ(hostsim::findLog(QStringLiteral("blocking call dropped")).size(), 1);
        }
    }
}

VTEST_ENGINE_LAYOUTS(CallAndWait);

} // namespace

#include "proxycall_test.moc"
