// The simulated engine service: threads 0 and 5, task posting, locks,
// DeleteOnThread keepers, time conversion, thread assertions and the
// object factories.

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostsim/engine_browser.h"
#include "hostsim/engine_objects.h"
#include "hostsim/engine_thread.h"
#include "hostsim/fake_browser.h"
#include "hostsim/resource_engine.h"
#include "hostsim/fake_drag_data.h"
#include "hostsim/testing_engine.h"
#include "platform/bounded_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace hostsim {
namespace engine {
namespace {

const std::wstring kTag = L"hostsim engine";

void logError(const QString &message) { VxLoggerLite::writeError(kTag, message.toStdWString()); }

// --- running state ---------------------------------------------------------
struct State {
    std::shared_mutex mutex;  // guards the thread pointers against stopEngine
    EngineThread *ui = nullptr;
    EngineThread *io = nullptr;
    // Becomes true only after both thread pointers are set and turns false before either thread is
    // stopped, so true means that posting can be tried.
    std::atomic<bool> running{false};
    EngineLayout layout = EngineLayout::Separate;
    QThread *owner = nullptr;  // the main thread that started it
};

State &state()
{
    // Built on first use, so it does not depend on the order in which static objects of different
    // files are initialised.
    static State s;
    return s;
}

std::atomic<int> g_wrongUi{0};
std::atomic<int> g_wrongIo{0};
std::atomic<int> g_lockFailures{0};
std::atomic<bool> g_contextFails{false};
std::atomic<bool> g_streamReaderFails{false};
std::atomic<bool> g_timeUntouched{false};
std::atomic<int> g_createLockCalls{0};
std::atomic<int> g_timeConversions{0};
// Engine locks the calling thread holds right now.
thread_local int t_locksHeld = 0;

std::atomic<bool> g_createRefuses{false};

std::mutex g_recordsMutex;
QVector<DeleteOnThreadRecord> g_records;
QVector<PostedTaskRecord> g_posted;             // g_recordsMutex
QVector<ServiceCreateBrowserRecord> g_created;  // g_recordsMutex

std::atomic<double> g_delayScale{1.0};

int64_t scaledDelay(int64_t delayMs)
{
    const double scale = g_delayScale.load(std::memory_order_relaxed);
    return delayMs > 0 && scale != 1.0 ? int64_t(std::llround(double(delayMs) * scale)) : delayMs;
}

// Keeps the delay as the caller asked for it, before scaling, and notes the posting thread.
// Callers record before they validate, so refused posts appear too.
void recordDelayedPost(int32_t tid, int64_t delayMs)
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    g_posted.push_back(PostedTaskRecord{int(tid), delayMs, currentThreadId()});
    records::keepNewest(g_posted);
}

bool validThread(int32_t tid) { return tid == JSApiCef::TID_UI || tid == JSApiCef::TID_IO; }

bool postTask(int32_t tid, IJSApiCefTask *task, int64_t delayMs)
{
    State &s = state();
    // Held until the post has returned. stopEngine needs this mutex exclusively before it clears
    // and deletes the threads, so the pointer cannot go stale in between. Sharing it lets several
    // threads post at the same moment.
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    EngineThread *thread = tid == JSApiCef::TID_UI ? s.ui : tid == JSApiCef::TID_IO ? s.io : nullptr;
    // During a stop the pointers are still set while running is already false, so both tests are
    // needed.
    if (!thread || !s.running.load(std::memory_order_acquire))
        return false;
    return thread->post(qz_stdptr<IJSApiCefTask>(task), delayMs);
}

// Threads outside the engine have the id -1. Without the validity test, asking about -1 on such a
// thread would answer true.
bool currentlyOn(int32_t tid) { return validThread(tid) && currentThreadId() == tid; }

// Drops the service's reference on an object on the named thread.
void releaseOn(int32_t tid, IUnknown *object)
{
    auto drop = [tid, object] {
        // Read when the release happens, so the record can show a thread other than the requested
        // one if the engine had stopped.
        const int on = currentThreadId();
        // Release comes before the records lock. A destructor run from here may release another
        // keeper, which records as well, and the mutex is not recursive.
        const bool destroyed = object->Release() == 0;
        std::lock_guard<std::mutex> lock(g_recordsMutex);
        g_records.push_back(DeleteOnThreadRecord{object, int(tid), on, destroyed});
        records::keepNewest(g_records);
    };
    // On the right thread already, the release is done before this function returns instead of
    // waiting behind queued tasks.
    if (currentlyOn(tid)) {
        drop();
        return;
    }
    auto *task = new FunctionTask(drop);
    const bool posted = postTask(tid, task, 0);
    // Gives up the reference from creation. A queued task lives on through the queue's own
    // reference, and the fallback below uses the local lambda, not the task.
    task->Release();
    if (!posted) {
        // No engine any more: nothing else will run it.
        logError(QStringLiteral("DeleteOnThread: engine stopped, object dropped off thread %1").arg(tid));
        drop();
    }
}

// --- lock ------------------------------------------------------------------
class FakeLock final : public RefCounted<IJSApiCefLock> {
public:
    FakeLock() { objectCreated(); }
    ~FakeLock() override { objectDestroyed(); }

    HRESULT Lock() override
    {
        // Checked before locking, because locking a std::mutex again on the thread that holds it
        // is undefined. Only the calling thread ever stores its own id, so a match is reliable
        // even without the mutex.
        if (m_owner.load() == std::this_thread::get_id())
            return fail("Lock while already holding the lock");
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id());
        // Counts per thread and across all locks, so engineLocksHeldHere() sees what its caller
        // holds.
        ++t_locksHeld;
        return S_OK;
    }
    HRESULT AssertLocked() override
    {
        if (m_owner.load() != std::this_thread::get_id())
            return fail("AssertLocked without holding the lock");
        return S_OK;
    }
    HRESULT Unlock() override
    {
        if (m_owner.load() != std::this_thread::get_id())
            return fail("Unlock without holding the lock");
        // The owner is cleared while the mutex is still held. After the unlock another thread
        // could already have stored its id, and a late clear would wipe that out.
        m_owner.store(std::thread::id());
        --t_locksHeld;
        m_mutex.unlock();
        return S_OK;
    }

private:
    // Common end of each misuse: it counts and logs the call and leaves the lock's state as it
    // was.
    HRESULT fail(const char *what)
    {
        g_lockFailures.fetch_add(1);
        logError(QStringLiteral("engine lock %1: %2 (thread %3)")
                     .arg(quintptr(this))
                     .arg(QLatin1String(what))
                     .arg(currentThreadId()));
        return E_FAIL;
    }

    std::mutex m_mutex;
    // The default id stands for no thread, so it matches no caller while the lock is free.
    std::atomic<std::thread::id> m_owner{};
};

// --- DeleteOnThread keeper ------------------------------------------------
class Keeper final : public RefCounted<IUnknown> {
public:
    // Takes a reference of its own and leaves the caller's untouched. The keeper can be released
    // from another thread, since the destructor sends the object's release to m_tid.
    Keeper(int32_t tid, IUnknown *object) : m_tid(tid), m_object(object)
    {
        m_object->AddRef();
        objectCreated();
    }
    ~Keeper() override
    {
        releaseOn(m_tid, m_object);
        objectDestroyed();
    }

private:
    const int32_t m_tid;
    // A plain pointer, because a smart pointer would release the object on whichever thread
    // destroys the keeper.
    IUnknown *const m_object;
};

// --- the service -----------------------------------------------------------
class Service final : public IJSApiCefService {
public:
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return vbase::queryInterfaceByList<vbase::InterfaceList<
            vbase::InterfaceEntry<IJSApiCefService>, vbase::InterfaceEntry<IUnknown, IJSApiCefService>>>(this, iid,
                                                                                                      out);
    }
    // Process-wide object: not counted.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // Starts the browser the way the host's own creation does, so the
    // client hears OnAfterCreated (and a windowless one gets its frames).
    bool CreateBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                       const JSApiBrowserSettings &settings, IJSApiCefDictionaryValue *extraData,
                       IJSApiCefRequestContext *requestContext) override
    {
        // Filled in before the attempt, with browser id 0. A refused or failed creation is
        // recorded too and keeps that 0.
        ServiceCreateBrowserRecord record{windowInfo.windowless != 0, windowInfo.parentWindow, url, client,
                                          extraData, requestContext, currentThreadId(), 0};
        qz_stdptr<FakeBrowser> made;
        // The refusal switch is tested first, so a refused call never reaches createBrowser and
        // the client hears nothing.
        const bool started =
            !g_createRefuses.load() &&
            SUCCEEDED(createBrowser(windowInfo, client, url, settings, requestContext, nullptr, &made)) && made;
        if (started)
            record.browserId = made->page->browserId;
        {
            // Taken only after the creation has finished, so client callbacks made during it can
            // read or clear these records without a deadlock.
            std::lock_guard<std::mutex> lock(g_recordsMutex);
            g_created.push_back(std::move(record));
            records::keepNewest(g_created);
        }
        return started;
    }

    bool CurrentlyOn(int32_t tid) override { return currentlyOn(tid); }

    HRESULT PostTask(int32_t tid, IJSApiCefTask *task) override { return post(tid, task, 0); }
    HRESULT PostDelayedTask(int32_t tid, IJSApiCefTask *task, int64_t delayMs) override
    {
        // The record gets the requested delay while the queue gets the scaled one, so tests can
        // check the real figure without waiting for it.
        recordDelayedPost(tid, delayMs);
        return post(tid, task, scaledDelay(delayMs));
    }

    QString GetMimeType(const QString &extension) override { return mimeTypeForExtension(extension); }
    HRESULT CreateStreamReaderForData(const void *data, int64_t size, IJSApiCefStreamReader **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Null data is accepted when the size is 0, which gives an empty stream. The output is
        // already null here, so each failure leaves it null.
        if ((!data && size > 0) || size < 0)
            return E_INVALIDARG;
        if (g_streamReaderFails.load())
            return E_FAIL;
        *out = newStreamReader(data, size);
        return S_OK;
    }

    HRESULT CreatePostDataElement(IJSApiCefPostDataElement **out) override { return give(newPostDataElement(), out); }
    HRESULT CreatePostData(IJSApiCefPostData **out) override { return give(newPostData(), out); }
    HRESULT CreateRequest(IJSApiCefRequest **out) override { return give(newRequest(), out); }
    HRESULT CreateDragData(IJSApiCefDragData **out) override { return give(newDragData(), out); }
    HRESULT CreateDictionaryValue(IJSApiCefDictionaryValue **out) override { return give(newDictionaryValue(), out); }
    HRESULT CreateValue(IJSApiCefValue **out) override { return give(newValue(), out); }

    HRESULT CreateRequestContext(const JSApiRequestContextSettings &settings, IJSApiCefRequestContextHandler *,
                                 IJSApiCefRequestContext **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (g_contextFails.load())
            return E_FAIL;
        *out = newRequestContext(settings);
        return S_OK;
    }

    HRESULT TimeToTimeT(const JSApiTime &t, int64_t *out) override
    {
        if (!out)
            return E_POINTER;
        // Counts each call that has somewhere to write, including those that then fail.
        g_timeConversions.fetch_add(1);
        // This failure leaves *out unwritten, while an invalid date sets it to 0. A caller that
        // ignores the result then meets whatever its variable held before.
        if (g_timeUntouched.load())
            return E_FAIL;
        return timeToTimeT(t, out);
    }

    HRESULT CreateLock(IJSApiCefLock **out) override
    {
        if (!out)
            return E_POINTER;
        g_createLockCalls.fetch_add(1);
        *out = new FakeLock;
        return S_OK;
    }

    HRESULT DeleteOnThread(int32_t tid, IUnknown *object, IUnknown **holder) override
    {
        if (!holder)
            return E_POINTER;
        *holder = nullptr;
        // A refusal leaves *holder null and takes no reference on the object.
        if (!object || !validThread(tid)) {
            logError(QStringLiteral("DeleteOnThread: refused (thread %1)").arg(tid));
            return E_INVALIDARG;
        }
        *holder = new Keeper(tid, object);
        return S_OK;
    }

    HRESULT RequireUIThread() override { return require(JSApiCef::TID_UI, g_wrongUi, "RequireUIThread"); }
    HRESULT RequireIOThread() override { return require(JSApiCef::TID_IO, g_wrongIo, "RequireIOThread"); }

    // Converts a UTC calendar time to seconds since 1 January 1970. Milliseconds are range-checked
    // but do not enter the result.
    static HRESULT timeToTimeT(const JSApiTime &t, int64_t *out)
    {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
        // The month range is tested before kDays is indexed, and the order of the && terms
        // guarantees that. Second 60 is allowed for leap seconds and gives the same value as
        // second 0 of the next minute.
        const bool valid = t.year >= 1 && t.month >= 1 && t.month <= 12 && t.dayOfMonth >= 1 &&
                           t.dayOfMonth <= kDays[t.month - 1] + ((t.month == 2 && leap) ? 1 : 0) &&
                           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                           t.second <= 60 && t.millisecond >= 0 && t.millisecond <= 999;
        if (!valid) {
            *out = 0;
            return E_INVALIDARG;
        }
        // Days from the civil date (proleptic Gregorian), UTC.
        const int64_t y = int64_t(t.year) - (t.month <= 2 ? 1 : 0);
        // Years run from March here, so January and February belong to the year before and a leap
        // day comes last. An era is 400 such years, always 146097 days long (400 * 365 + 97 leap
        // days).
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        // March becomes 0 and February 11.
        const int64_t mp = (t.month + 9) % 12;
        // The integer division yields the days before the month: 155 / 5 = 31 for April (mp 1) and
        // 308 / 5 = 61 for May (mp 2).
        const int64_t doy = (153 * mp + 2) / 5 + t.dayOfMonth - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // The constant moves day 0 to 1 January 1970. That date has y 1969, era 4, yoe 369 and doy
        // 306, so doe is 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 + 135080 - 719468 = 0. For
        // 1 March 2000 the result is 5 * 146097 - 719468 = 11017.
        const int64_t days = era * 146097 + doe - 719468;
        *out = days * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
        return S_OK;
    }

private:
    template <class I>
    static HRESULT give(I *object, I **out)
    {
        // The object was created before this call, so with nowhere to put it the only reference
        // must be released here or it leaks.
        if (!out) {
            object->Release();
            return E_POINTER;
        }
        *out = object;
        return S_OK;
    }

    static HRESULT post(int32_t tid, IJSApiCefTask *task, int64_t delayMs)
    {
        // Bad arguments give E_INVALIDARG, whereas a valid request that meets a stopped or
        // stopping engine gives E_FAIL.
        if (!task || !validThread(tid)) {
            logError(QStringLiteral("PostTask: refused (thread %1, task %2)").arg(tid).arg(task ? "set" : "null"));
            return E_INVALIDARG;
        }
        return postTask(tid, task, delayMs) ? S_OK : E_FAIL;
    }

    // Tests the thread and reports a mismatch through the counter, the log and the result. It does
    // not stop the caller, who must act on the E_FAIL.
    static HRESULT require(int32_t tid, std::atomic<int> &counter, const char *what)
    {
        if (currentlyOn(tid))
            return S_OK;
        counter.fetch_add(1);
        logError(QStringLiteral("%1 called on thread %2").arg(QLatin1String(what)).arg(currentThreadId()));
        return E_FAIL;
    }
};

Service &service()
{
    static Service s;
    return s;
}

bool onMainThread()
{
    // False when there is no application object, so callers do not pump events that nobody could
    // deliver.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

HRESULT postScriptedTask(int32_t tid, IJSApiCefTask *task, int64_t delayMs)
{
    // Recorded ahead of the checks, so a post with a null task or an unknown thread still shows
    // up.
    recordDelayedPost(tid, delayMs);
    if (!task || !validThread(tid))
        return E_INVALIDARG;
    // The delay goes in unscaled, unlike in PostDelayedTask.
    return postTask(tid, task, delayMs) ? S_OK : E_FAIL;
}

} // namespace engine

// --- test controls ---------------------------------------------------------
using namespace engine;

const char *engineLayoutName(EngineLayout layout) { return layout == EngineLayout::Qt ? "qt" : "separate"; }

void startEngine(EngineLayout layout)
{
    Q_ASSERT(onMainThread());
    State &s = state();
    // A second start replaces the running engine. This must come before the lock below, because
    // stopEngine takes the same mutex and it is not recursive.
    if (s.running.load())
        stopEngine();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.layout = layout;
    s.owner = QThread::currentThread();
    s.ui = new EngineThread(JSApiCef::TID_UI);
    s.io = new EngineThread(JSApiCef::TID_IO);
    // In the Qt layout UI tasks run on the calling thread and need its event loop to turn. The IO
    // thread is separate in both layouts.
    if (layout == EngineLayout::Qt)
        s.ui->startOnMainThread();
    else
        s.ui->startOwnThread();
    s.io->startOwnThread();
    // Stored last with release order, so a thread that reads true with acquire order also sees the
    // finished setup.
    s.running.store(true, std::memory_order_release);
}

void stopEngine()
{
    State &s = state();
    // Also once the application has gone (a program that stops the engine
    // after its event loop's end): the threads drain without events then.
    Q_ASSERT(!s.running.load() || QThread::currentThread() == s.owner);
    // The exchange lets one call do the stopping and makes repeated calls harmless. From here on
    // postTask refuses new work.
    if (!s.running.exchange(false))
        return;
    EngineThread *ui = nullptr;
    EngineThread *io = nullptr;
    {
        // Held only to copy the pointers. Tasks run during the stop may themselves call postTask,
        // which needs the mutex, so it must be free while the threads drain.
        std::shared_lock<std::shared_mutex> lock(s.mutex);
        ui = s.ui;
        io = s.io;
    }
    // Both refuse new tasks before either drains, so draining one cannot
    // feed the other.
    io->stop();
    ui->stop();
    {
        // Exclusive access waits for posts that got hold of a pointer earlier. Once both are null
        // no new caller can reach the threads, and deleting them can follow.
        std::unique_lock<std::shared_mutex> lock(s.mutex);
        s.ui = nullptr;
        s.io = nullptr;
    }
    delete ui;
    delete io;
    // Browsers still open go with the engine.
    releaseBrowsersAtStop();
}

bool engineRunning() { return state().running.load(); }
EngineLayout engineLayout() { return state().layout; }

bool waitEngineIdle(int timeoutMs)
{
    State &s = state();
    // Delayed tasks that are not yet due count as outstanding, so a long delay keeps the engine
    // busy until it has run or the timeout passes.
    auto busy = [&s] {
        std::shared_lock<std::shared_mutex> lock(s.mutex);
        return (s.ui && s.ui->outstanding() > 0) || (s.io && s.io->outstanding() > 0);
    };
    QElapsedTimer timer;
    timer.start();
    // On the main thread events must be pumped while waiting, or UI tasks of the Qt layout would
    // never run.
    const bool pump = onMainThread();
    while (busy()) {
        // Checks once more at the deadline, since the last task may have finished after the loop
        // condition was read.
        if (timer.elapsed() > timeoutMs)
            return !busy();
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(100);
    }
    return true;
}

// Waits without pumping events, so it is meant for a thread that the watched one does not depend
// on. Waiting on the main thread for UI tasks of the Qt layout lasts until the timeout. An id
// other than the two engine threads counts as idle.
bool waitThreadIdle(int threadId, int timeoutMs)
{
    State &s = state();
    auto busy = [&s, threadId] {
        std::shared_lock<std::shared_mutex> lock(s.mutex);
        EngineThread *t = threadId == JSApiCef::TID_UI ? s.ui : threadId == JSApiCef::TID_IO ? s.io : nullptr;
        return t && t->outstanding() > 0;
    };
    QElapsedTimer timer;
    timer.start();
    while (busy()) {
        if (timer.elapsed() > timeoutMs)
            return !busy();
        QThread::usleep(100);
    }
    return true;
}

int currentEngineThread() { return engine::currentThreadId(); }

int64_t tasksRun(int threadId) { return engine::tasksRunOn(threadId); }
int64_t queueHighWater(int threadId) { return engine::queueHighWaterOf(threadId); }
void resetQueueHighWater() { engine::resetQueueHighWaterMarks(); }

int wrongThreadCalls(int threadId) { return threadId == 0 ? g_wrongUi.load() : threadId == 5 ? g_wrongIo.load() : 0; }
void resetWrongThreadCalls()
{
    g_wrongUi = 0;
    g_wrongIo = 0;
}
int lockAssertionFailures() { return g_lockFailures.load(); }
void resetLockAssertionFailures() { g_lockFailures = 0; }
void setCreateRequestContextFails(bool fails) { g_contextFails = fails; }
void setStreamReaderFails(bool fails) { g_streamReaderFails = fails; }
void setTimeToTimeTLeavesOutput(bool leaves) { g_timeUntouched = leaves; }
int createLockCalls() { return g_createLockCalls.load(); }
int timeToTimeTCalls() { return g_timeConversions.load(); }
int engineLocksHeldHere() { return t_locksHeld; }

QVector<DeleteOnThreadRecord> deleteOnThreadRecords()
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    return records::ownCopy(g_records);
}

QVector<PostedTaskRecord> postedDelayedTasks()
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    return records::ownCopy(g_posted);
}

// A negative scale or NaN fails the comparison and falls back to 1.0, which means unscaled delays.
void setDelayedTaskScale(double scale) { g_delayScale = scale >= 0 ? scale : 1.0; }
double delayedTaskScale() { return g_delayScale.load(); }

void clearPostedDelayedTasks()
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    g_posted.clear();
}

void setServiceCreateBrowserRefuses(bool refuses) { g_createRefuses = refuses; }

QVector<ServiceCreateBrowserRecord> serviceCreateBrowserCalls()
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    return records::ownCopy(g_created);
}

void clearServiceCreateBrowserCalls()
{
    std::lock_guard<std::mutex> lock(g_recordsMutex);
    g_created.clear();
}

} // namespace hostsim

IJSApiCefService *GetJSApiCefService()
{
    // Null until startEngine has finished and again as soon as a stop begins, so callers must test
    // it. A pointer fetched earlier still refers to the static service, whose posts then return
    // E_FAIL.
    return hostsim::engine::state().running.load(std::memory_order_acquire) ? &hostsim::engine::service() : nullptr;
}
