#include "objectmodel/vxqtthreadcall.h"

#include "hostapi/vxloggerlite.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vxcef {

namespace {

// A call handed to the target's thread; the waiter may give up, after which
// the call must not run (what it touches lives on the waiter's stack).
struct PendingCall {
    std::mutex mutex;
    std::condition_variable done;
    bool abandoned = false;
    // Set under the lock once fn has run; the spinning waiter reads it
    // without the lock.
    std::atomic<bool> ran{false};
};

// How often a waiter looks whether the application is going away.
constexpr int kShutdownPollMs = 50;

// Most answers take the Qt thread a few microseconds; a waiter put to sleep
// costs more than that again to wake. So it first spins this long, where
// another core can run the call.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(40);

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool spinUntilFinished(const PendingCall &call)
{
    static const bool severalCores = std::thread::hardware_concurrency() > 1;
    if (!severalCores)
        return false;
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (call.ran.load(std::memory_order_acquire))
                return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

void warn(const std::wstring &tag, const char *prefix, const char *what)
{
    VxLoggerLite::writeWarning(tag, QStringLiteral("%1: %2")
                                        .arg(QLatin1String(prefix), QLatin1String(what ? what : "call"))
                                        .toStdWString());
}

} // namespace

bool applicationGoingAway(const QObject *target)
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown() || !target->thread()
        || target->thread()->isFinished();
}

bool callAndWait(QObject *target, const char *what, const std::wstring &tag, const std::function<void()> &fn)
{
    if (!target)
        return false;
    if (QThread::currentThread() == target->thread()) {
        fn();
        return true;
    }
    if (applicationGoingAway(target)) {
        warn(tag, "blocking call dropped, the application is going away", what);
        return false;
    }
    auto call = std::make_shared<PendingCall>();
    const std::function<void()> *body = &fn;
    const bool posted = handOver(target, [&] {
        return QMetaObject::invokeMethod(
            target,
            [call, body] {
                std::unique_lock<std::mutex> lock(call->mutex);
                if (call->abandoned)
                    return;
                (*body)();
                call->ran.store(true, std::memory_order_release);
                // Woken with the lock still held, the waiter would only
                // sleep again on it.
                lock.unlock();
                call->done.notify_one();
            },
            Qt::QueuedConnection);
    });
    if (!posted) {
        warn(tag, "invokeMethod failed", what);
        return false;
    }
    // What fn wrote is ordered before ran by its release store.
    if (spinUntilFinished(*call))
        return true;
    // Wait, but not past the end of the target thread's event processing.
    std::unique_lock<std::mutex> lock(call->mutex);
    while (!call->done.wait_for(lock, std::chrono::milliseconds(kShutdownPollMs), [&] { return call->ran.load(std::memory_order_acquire); })) {
        if (applicationGoingAway(target)) {
            call->abandoned = true;
            warn(tag, "blocking call dropped, the application is going away", what);
            return false;
        }
    }
    return true;
}

} // namespace vxcef
