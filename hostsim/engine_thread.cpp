/*
 * Runs the queued tasks of one engine thread, either on a thread of its own or on the one that
 * created the object. A post stores the task as ready or by due time and wakes the object with an
 * event. That event, or the timer for delayed tasks, leads to process(), which takes everything
 * due as one batch and executes it without holding the lock. m_mutex guards the queues and the
 * wake flag, while atomic counters follow unfinished tasks and posts in flight. Stopping refuses
 * new posts, runs what is ready and drops what is still delayed.
 */
#include "hostsim/engine_thread.h"

#include "base/qt_handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <functional>
#include <thread>
#include <vector>

namespace hostsim {
namespace engine {

namespace {

// -1 marks a thread that is not an engine thread.
thread_local int t_engineThread = -1;
std::atomic<int64_t> g_run0{0};
std::atomic<int64_t> g_run5{0};

void countRun(int tid)
{
    (tid == 0 ? g_run0 : g_run5).fetch_add(1, std::memory_order_relaxed);
}

std::atomic<int64_t> g_highWater0{0};
std::atomic<int64_t> g_highWater5{0};

void noteQueueLength(int tid, int64_t length)
{
    std::atomic<int64_t> &mark = tid == 0 ? g_highWater0 : g_highWater5;
    int64_t seen = mark.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once the mark is high enough. With length 7
    // and a mark of 4, another thread storing 9 first makes seen 9 and nothing is written.
    while (length > seen && !mark.compare_exchange_weak(seen, length, std::memory_order_relaxed)) {
    }
}

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class EngineQThread : public QThread {
public:
    EngineQThread(int tid, std::function<void()> afterLoop) : m_tid(tid), m_afterLoop(std::move(afterLoop)) {}

protected:
    void run() override
    {
        setCurrentThreadId(m_tid);
        exec();
        // Runs while the thread id is still set, so tasks drained here pass the thread checks.
        m_afterLoop();
        setCurrentThreadId(-1);
        vxcef::leaving(this);
    }

private:
    int m_tid;
    std::function<void()> m_afterLoop;
};

} // namespace

int64_t queueHighWaterOf(int tid) { return (tid == 0 ? g_highWater0 : g_highWater5).load(); }
void resetQueueHighWaterMarks()
{
    g_highWater0 = 0;
    g_highWater5 = 0;
}

int currentThreadId() { return t_engineThread; }
void setCurrentThreadId(int tid) { t_engineThread = tid; }
int64_t tasksRunOn(int tid) { return tid == 0 ? g_run0.load() : tid == 5 ? g_run5.load() : 0; }

EngineThread::EngineThread(int tid) : m_tid(tid), m_home(QThread::currentThread())
{
    // As a child the timer moves between threads together with this object, which matters because
    // a QTimer must be started and stopped on its own thread.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { process(); });
}

EngineThread::~EngineThread()
{
    // stop() leaves m_thread null, so this only acts on an object destroyed without a stop.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        vxcef::joined(m_thread);
        delete m_thread;
    }
}

void EngineThread::startOwnThread()
{
    // Without an application no event reaches the thread, so a stop then
    // ends its loop and drains here, still on the thread.
    m_thread = new EngineQThread(m_tid, [this] {
        if (m_drainAfterLoop)
            drain();
    });
    m_thread->setObjectName(QStringLiteral("engine-%1").arg(m_tid));
    // Done before the start, so the thread's first events already find this object on it. A wake
    // posted earlier than the loop waits in the queue.
    moveToThread(m_thread);
    m_thread->start();
}

void EngineThread::startOnMainThread()
{
    setCurrentThreadId(m_tid);
}

bool EngineThread::post(vbase::qz_comptr<IJSApiCefTask> task, int64_t delayMs)
{
    bool needWake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested under the lock that guards the queues: a task is either in before drain() empties
        // them or refused.
        if (m_stopping)
            return false;
        if (delayMs > 0)
            m_delayed.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(task));
        else
            m_ready.push_back(std::move(task));
        // Counted before the lock is freed, so the worker cannot finish the task and subtract it
        // first.
        m_outstanding.fetch_add(1, std::memory_order_relaxed);
        noteQueueLength(m_tid, int64_t(m_ready.size() + m_delayed.size()));
        // One pending wake serves many posts. Delayed tasks need it too, since the timer can only
        // be armed on the object's own thread.
        if (!m_wakePosted) {
            m_wakePosted = true;
            needWake = true;
            // Raised under the lock, so drain() cannot miss a wake that is about to be posted.
            m_postsInFlight.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (needWake) {
        wake();
        m_postsInFlight.fetch_sub(1, std::memory_order_release);
    }
    return true;
}

void EngineThread::wake()
{
    vxcef::handOver(this, [this] { QCoreApplication::postEvent(this, new QEvent(kWakeEvent), Qt::HighEventPriority); });
}

bool EngineThread::event(QEvent *e)
{
    if (e->type() == kWakeEvent) {
        process();
        return true;
    }
    if (e->type() == kDrainEvent) {
        // Delivered inside a task's nested loop: the rest of that task's
        // batch runs first, or later tasks would overtake it.
        if (m_inProcess)
            m_drainPending = true;
        else
            drain();
        return true;
    }
    return QObject::event(e);
}

void EngineThread::process()
{
    // A task that spins a nested event loop must not let later tasks
    // overtake the rest of its batch: the outer call picks them up.
    if (m_inProcess) {
        // This wake is used up: the outer call must post the next one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePosted = false;
        return;
    }
    m_inProcess = true;
    std::deque<vbase::qz_comptr<IJSApiCefTask>> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePosted = false;
        const auto now = Clock::now();
        // Delayed tasks that are due join behind those already ready, earliest first.
        while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
            m_ready.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        // Tasks posted while this batch runs land in the emptied queue and wait for the next
        // round.
        batch.swap(m_ready);
    }
    for (auto &task : batch) {
        task->Execute();
        countRun(m_tid);
        task.clear();  // the service's reference goes on this thread
        // Lowered only after the task has run and been released, so an idle engine has finished
        // both.
        m_outstanding.fetch_sub(1, std::memory_order_release);
    }
    m_inProcess = false;
    if (m_drainPending) {
        m_drainPending = false;
        drain();
        return;
    }

    bool needWake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Covers tasks whose wake was used up by a nested call during the batch. Otherwise they
        // would lie there until the next post.
        if (!m_ready.empty() && !m_wakePosted && !m_stopping) {
            m_wakePosted = true;
            needWake = true;
        }
    }
    if (needWake)
        wake();
    rearmTimer();
}

void EngineThread::rearmTimer()
{
    Clock::time_point due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_delayed.empty() || m_stopping) {
            m_timer->stop();
            return;
        }
        due = m_delayed.begin()->first;
    }
    // Rounded up, so 2.3 ms left becomes 3. Rounding down would fire too early and find nothing
    // due.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    m_timer->start(int(std::max<int64_t>(0, left.count())));
}

void EngineThread::drain()
{
    std::deque<vbase::qz_comptr<IJSApiCefTask>> ready;
    std::multimap<Clock::time_point, vbase::qz_comptr<IJSApiCefTask>> delayed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ready.swap(m_ready);
        delayed.swap(m_delayed);
    }
    m_timer->stop();
    for (auto &task : ready) {
        task->Execute();
        countRun(m_tid);
        task.clear();
        m_outstanding.fetch_sub(1, std::memory_order_release);
    }
    // Delayed tasks are dropped unrun, still on their own thread.
    const auto dropped = int64_t(delayed.size());
    delayed.clear();
    // The count was taken before the clear and is subtracted after it, so waiters see idle only
    // once the dropped tasks are released.
    m_outstanding.fetch_sub(dropped, std::memory_order_release);
    if (m_thread) {
        // m_stopping is set, so no post starts any more; those under way end.
        while (m_postsInFlight.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
        // Wakes still queued would follow this object to the main thread and
        // be delivered there.
        if (QCoreApplication::instance())
            QCoreApplication::removePostedEvents(this);
        // A QObject can only be pushed away from the thread it lives on, so this must happen here,
        // before the thread ends.
        moveToThread(m_home);
        m_thread->quit();
    } else {
        setCurrentThreadId(-1);
    }
    m_drained.store(true, std::memory_order_release);
}

void EngineThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Covers the drain event posted below: drain() may start before that call has returned and
        // must wait for it before moving the object.
        if (m_thread && QCoreApplication::instance())
            m_postsInFlight.fetch_add(1, std::memory_order_relaxed);
    }
    if (!m_thread) {
        drain();
        return;
    }
    if (!QCoreApplication::instance()) {
        // Set before quit(), since the thread reads it as soon as its loop has ended.
        m_drainAfterLoop = true;
        m_thread->quit();
        m_thread->wait();
        vxcef::joined(m_thread);
        delete m_thread;
        m_thread = nullptr;
        return;
    }
    // Low priority lets wakes already queued at high priority go first.
    vxcef::handOver(this, [this] { QCoreApplication::postEvent(this, new QEvent(kDrainEvent), Qt::LowEventPriority); });
    m_postsInFlight.fetch_sub(1, std::memory_order_release);
    // Keep the main thread's events going: a draining task may wait for it.
    while (!m_thread->wait(2)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    vxcef::joined(m_thread);
    delete m_thread;
    m_thread = nullptr;
}

} // namespace engine
} // namespace hostsim
