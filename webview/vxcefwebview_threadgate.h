#pragma once
// The one rule for host calls that arrive off the Qt thread.
//
// Every IVxWebView operation starts with one of the VX_OFF_QT_THREAD_*
// lines below. On the Qt thread they do nothing. Elsewhere an operation that
// returns nothing is queued to the Qt thread with copies of its arguments
// and returns at once (calls from one thread run in their call order); an
// operation that returns a value answers from a value the Qt thread
// published for other threads, or is refused with a warning and a neutral
// answer. Either way the widget and its private are left alone off the Qt
// thread. A queued call that finds its view destroyed is dropped and logged.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace vxcef {

class WebViewThreadGate : public std::enable_shared_from_this<WebViewThreadGate> {
public:
    explicit WebViewThreadGate(QObject *view);

    bool onQtThread() const;
    // Off the Qt thread only. The gate must be held by a shared pointer.
    void queue(const char *operation, std::function<void()> call);
    void refused(const char *operation);
    // On the Qt thread, as the view goes: queued calls still on their way
    // are dropped from now on.
    void viewDestroyed();

private:
    QThread *const m_thread;
    // Written and read on the Qt thread only.
    QObject *m_view;
};

// A value the Qt thread owns and other threads may read a copy of. The Qt
// thread reads and writes it as a plain member; each write also publishes a
// copy under a lock.
template <class T>
class Published {
public:
    Published() = default;
    Published(const T &value) : m_value(value), m_shared(value) {}
    Published &operator=(const T &value)
    {
        m_value = value;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shared = value;
        return *this;
    }
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

    // Qt thread.
    operator const T &() const { return m_value; }
    const T &get() const { return m_value; }
    // Any thread.
    T published() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shared;
    }

private:
    T m_value{};
    // A standard mutex, so that thread checkers see the lock.
    mutable std::mutex m_mutex;
    T m_shared{};
};

} // namespace vxcef

// Off the Qt thread: queue this same call, with copies of the arguments,
// and return. `call` names the operation and its arguments, e.g.
// VX_OFF_QT_THREAD_QUEUE(5, navigate(url)); `slot`, in each of these lines,
// is the operation's interface slot, for the reader.
#define VX_OFF_QT_THREAD_QUEUE(slot, call)                                  \
    do {                                                                    \
        if (!m_gate->onQtThread()) {                                        \
            auto *self_ = this;                                             \
            m_gate->queue(#call, [=] { self_->call; });                     \
            return;                                                         \
        }                                                                   \
    } while (0)

// Off the Qt thread: answer from a published value.
#define VX_OFF_QT_THREAD_ANSWER(slot, answer)                               \
    do {                                                                    \
        if (!m_gate->onQtThread()) {                                        \
            return answer;                                                  \
        }                                                                   \
    } while (0)

// Off the Qt thread: refuse with a warning and a neutral answer.
#define VX_OFF_QT_THREAD_REFUSE(slot, neutral)                              \
    do {                                                                    \
        if (!m_gate->onQtThread()) {                                        \
            m_gate->refused(__func__);                                      \
            return neutral;                                                 \
        }                                                                   \
    } while (0)
