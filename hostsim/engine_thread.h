#pragma once
// One simulated engine thread: a task queue run in posting order, delayed
// tasks kept until due. Runs on a thread of its own or on the Qt main thread,
// in both cases from that thread's Qt event loop, so engine-side QObjects
// get a working event loop too.

#include "hostapi/cef_service.h"
#include "base/qz_comptr.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

class QTimer;

namespace hostsim {
namespace engine {

// Engine thread id of the calling thread (-1: none).
int currentThreadId();
void setCurrentThreadId(int tid);
// Tasks run on an engine thread since the process started.
int64_t tasksRunOn(int tid);
// Most tasks waiting on a thread at once since the last reset.
int64_t queueHighWaterOf(int tid);
void resetQueueHighWaterMarks();

class EngineThread : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    explicit EngineThread(int tid);
    ~EngineThread() override;

    // Own thread (separate layout) or the calling main thread (qt layout).
    void startOwnThread();
    void startOnMainThread();

    bool post(vbase::qz_comptr<IJSApiCefTask> task, int64_t delayMs);
    int64_t outstanding() const { return m_outstanding.load(std::memory_order_acquire); }

    // From the main thread: refuse new tasks, run due ones, drop delayed
    // ones, end the thread. Also once the application has gone.
    void stop();

protected:
    bool event(QEvent *e) override;

private:
    void process();
    void drain();
    void rearmTimer();
    void wake();

    const int m_tid;
    QThread *const m_home;        // the main thread, where a stopped thread's object goes
    QThread *m_thread = nullptr;  // own thread, null on the main thread
    QTimer *m_timer = nullptr;

    std::mutex m_mutex;
    std::deque<vbase::qz_comptr<IJSApiCefTask>> m_ready;
    std::multimap<Clock::time_point, vbase::qz_comptr<IJSApiCefTask>> m_delayed;
    bool m_wakePosted = false;
    bool m_stopping = false;
    bool m_inProcess = false;     // only touched on the thread itself
    bool m_drainPending = false;  // likewise
    std::atomic<bool> m_drainAfterLoop{false};
    std::atomic<bool> m_drained{false};
    // Posts to this object still inside QCoreApplication::postEvent: Qt wakes
    // the thread's dispatcher after queueing, so the thread may not end
    // (deleting its dispatcher) until they are out.
    std::atomic<int> m_postsInFlight{0};
    std::atomic<int64_t> m_outstanding{0};
};

} // namespace engine
} // namespace hostsim
