#pragma once
// Completion functions of the host's cookie commands: each runs exactly once,
// on the thread that issued the command.
//
// answerOnce wraps the host's function. The wrapper may be called from any
// thread and copied freely: the first answer runs the function (at once when
// it comes on the issuing thread, queued there otherwise); later answers are
// ignored. When every copy is dropped unanswered (a deferred call dropped
// with its view, no handler, a refused queue), the neutral answer is queued
// to the issuing thread and logged. A thread without an event loop cannot
// receive queued answers; its functions answer on the application's thread.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vxweb {

// The thread that issued a command, with an object of its own to queue to.
class CallerThread {
public:
    CallerThread();
    ~CallerThread();
    CallerThread(const CallerThread &) = delete;
    CallerThread &operator=(const CallerThread &) = delete;

    bool isCurrent() const;
    // Queues fn to the thread; false (logged) when it takes no call.
    bool post(std::function<void()> fn) const;

private:
    QObject *m_context;
};

void logUnanswered(const char *what);

template <class... Args>
std::function<void(Args...)> answerOnce(std::function<void(Args...)> function, const char *what,
                                        std::decay_t<Args>... neutral)
{
    if (!function)
        return function;
    struct State {
        State(std::function<void(Args...)> f, const char *w, std::tuple<std::decay_t<Args>...> n)
            : function(std::move(f)), what(w), neutral(std::move(n))
        {
        }
        ~State()
        {
            if (answered.exchange(true, std::memory_order_acq_rel))
                return;
            logUnanswered(what);
            // Never from inside whatever dropped the last copy.
            std::function<void(Args...)> f = std::move(function);
            thread->post([f, args = std::move(neutral)] { std::apply(f, args); });
        }
        void answer(Args... args)
        {
            if (answered.exchange(true, std::memory_order_acq_rel))
                return;
            std::function<void(Args...)> f = std::move(function);
            function = nullptr;
            if (thread->isCurrent())
                f(args...);
            else
                thread->post([f, kept = std::make_tuple(std::decay_t<Args>(args)...)] { std::apply(f, kept); });
        }
        std::shared_ptr<CallerThread> thread = std::make_shared<CallerThread>();
        std::function<void(Args...)> function;
        const char *what;
        std::tuple<std::decay_t<Args>...> neutral;
        std::atomic<bool> answered{false};
    };
    auto state = std::make_shared<State>(std::move(function), what, std::make_tuple(std::move(neutral)...));
    return [state](Args... args) { state->answer(std::forward<Args>(args)...); };
}

} // namespace vxweb
