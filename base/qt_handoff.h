#pragma once
// Hand-offs to another thread through Qt's event queue, made visible to
// ThreadSanitizer. Qt 5 orders a posted event after everything its poster did
// before posting, but with locks inside libQt5Core that the sanitizer cannot
// see, so every value carried by a queued call would read as a race. In a
// ThreadSanitizer build a hand-off, once posted, releases on the receiving
// thread's QThread, and each event delivered on a thread first acquires on
// its own: the order Qt gives (per receiving thread), no more. A spin flag the
// sanitizer does not count as a lock keeps a delivery from slipping between
// a post and its release. Elsewhere all of this is nothing.

#include <QObject>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define VCEF_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VCEF_THREAD_SANITIZER 1
#endif
#endif

#ifdef VCEF_THREAD_SANITIZER
#include <atomic>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace vxcef {

#ifdef VCEF_THREAD_SANITIZER
namespace handoff_detail {

// Relaxed on purpose: it only keeps posts and deliveries apart in time; the
// order the sanitizer is told of is the release and acquire below.
inline std::atomic_flag &posting()
{
    static std::atomic_flag flag = ATOMIC_FLAG_INIT;
    return flag;
}

struct Posting {
    Posting()
    {
        while (posting().test_and_set(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
    }
    ~Posting() { posting().clear(std::memory_order_relaxed); }
};

inline bool acquireOnDelivery(void **)
{
    {
        Posting wait;
    }
    __tsan_acquire(QThread::currentThread());
    return false;  // the event goes on as usual
}

// A thread's end has a key of its own, apart from the events posted to it.
inline void *endOf(QThread *thread) { return reinterpret_cast<char *>(thread) + 1; }

} // namespace handoff_detail
#endif

// Starts the acquiring side; call once on the Qt thread before other threads
// post (Qt's callback list has no lock of its own).
inline void watchQtHandOffs()
{
#ifdef VCEF_THREAD_SANITIZER
    static const bool watching =
        QInternal::registerCallback(QInternal::EventNotifyCallback, &handoff_detail::acquireOnDelivery);
    (void)watching;
#endif
}

// Runs post, a call that queues work for target's thread and returns at once
// (a queued invokeMethod, postEvent, deleteLater); answers what post answers.
template <class Post>
auto handOver(const QObject *target, Post &&post) -> decltype(post())
{
#ifdef VCEF_THREAD_SANITIZER
    QThread *to = target ? target->thread() : nullptr;
    if (!to || to == QThread::currentThread())
        return post();  // runs on this thread, in program order
    watchQtHandOffs();
    handoff_detail::Posting alone;
    struct Release {
        QThread *to;
        ~Release() { __tsan_release(to); }
    } release{to};
    return post();
#else
    (void)target;
    return post();
#endif
}

// Call as the last thing a QThread's run() does...
inline void leaving(QThread *thread)
{
#ifdef VCEF_THREAD_SANITIZER
    __tsan_release(handoff_detail::endOf(thread));
#else
    (void)thread;
#endif
}

// ...and this once QThread::wait has seen it end: a QThread is detached, so
// its last writes come before what the waiter does next only through Qt.
inline void joined(QThread *thread)
{
#ifdef VCEF_THREAD_SANITIZER
    __tsan_acquire(handoff_detail::endOf(thread));
#else
    (void)thread;
#endif
}

} // namespace vxcef
