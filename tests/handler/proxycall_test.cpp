#include "handler/vxcefhandler_proxycall.h"
#include "hostsim/testing.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <QObject>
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

#include "proxycall_test.moc"
