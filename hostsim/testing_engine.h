#pragma once
// Test controls of the simulated engine service. The module never includes
// this file. Start, stop and wait are called on the Qt main thread.

#include "base/export.h"
#include "base/unknown.h"

#include <QString>
#include <QVector>

#include <cstdint>

namespace hostsim {

enum class EngineLayout {
    Separate,  // engine threads 0 and 5 are threads of their own
    Qt,        // thread 0 is the Qt main thread; its tasks run from the event loop
};

VHOST_API const char *engineLayoutName(EngineLayout layout);

// Starts threads 0 and 5; GetJSApiCefService answers from then on.
VHOST_API void startEngine(EngineLayout layout);
// Refuses new tasks, runs the tasks already due, releases the delayed ones
// unrun, and ends the threads. GetJSApiCefService answers null afterwards.
VHOST_API void stopEngine();
VHOST_API bool engineRunning();
VHOST_API EngineLayout engineLayout();

// Waits (running the Qt event loop) until neither thread has a task queued,
// delayed or running.
VHOST_API bool waitEngineIdle(int timeoutMs = 5000);
// Waits, without running the Qt event loop, until that thread (0 or 5) has
// no task queued, delayed or running, and so holds no task's references.
VHOST_API bool waitThreadIdle(int threadId, int timeoutMs = 5000);

// 0 or 5 when the caller runs on that engine thread, else -1.
VHOST_API int currentEngineThread();

// Tasks run on a thread since the process started.
VHOST_API int64_t tasksRun(int threadId);
// Most tasks queued or delayed on a thread at one time since the last reset.
VHOST_API int64_t queueHighWater(int threadId);
VHOST_API void resetQueueHighWater();

// RequireUIThread (threadId 0) / RequireIOThread (5) calls made on another thread.
VHOST_API int wrongThreadCalls(int threadId);
VHOST_API void resetWrongThreadCalls();

// Misuses of engine locks: AssertLocked or Unlock without holding the lock,
// Lock while already holding it.
VHOST_API int lockAssertionFailures();
VHOST_API void resetLockAssertionFailures();
// CreateLock calls since the process started.
VHOST_API int createLockCalls();
// Engine locks the calling thread holds at this moment.
VHOST_API int engineLocksHeldHere();

// Live fake engine objects (factory objects, locks, keepers) in the process.
VHOST_API int64_t liveFakeObjects();

// CreateRequestContext answers null while set.
VHOST_API void setCreateRequestContextFails(bool fails);
// CreateStreamReaderForData makes no reader and answers E_FAIL while set.
VHOST_API void setStreamReaderFails(bool fails);
// TimeToTimeT leaves its output untouched (and fails) while set.
VHOST_API void setTimeToTimeTLeavesOutput(bool leaves);
// TimeToTimeT calls since the process started.
VHOST_API int timeToTimeTCalls();

// One DeleteOnThread object whose keeper has gone.
struct DeleteOnThreadRecord {
    const void *object;  // the IUnknown given to DeleteOnThread
    int requestedThread;
    int releasedOnThread;  // where the service dropped its reference (-1: no engine thread)
    bool destroyed;        // that drop was the last reference
};
// The newest 1,000.
VHOST_API QVector<DeleteOnThreadRecord> deleteOnThreadRecords();

// One PostDelayedTask call, in call order.
struct PostedTaskRecord {
    int thread;      // the thread the task was posted to
    int64_t delayMs;
    int fromThread;  // engine thread the post came from (-1: none)
};
VHOST_API QVector<PostedTaskRecord> postedDelayedTasks();
VHOST_API void clearPostedDelayedTasks();

// PostDelayedTask waits delay × scale (1, the engine's own, by default; 0
// makes a delayed task due at once, behind the tasks posted before it).
// The stand-in's scripted delays (page responses, download chunks) keep
// theirs. Records keep the delay as asked.
VHOST_API void setDelayedTaskScale(double scale);
VHOST_API double delayedTaskScale();

// One IJSApiCefService::CreateBrowser call, in call order; the newest 1,000.
struct ServiceCreateBrowserRecord {
    bool windowless;
    const void *parentWindow;
    QString url;
    const void *client;
    const void *extraData;
    const void *requestContext;
    int fromThread;  // engine thread the call came on (-1: none)
    int browserId;   // the browser started; 0 when nothing was
};
VHOST_API QVector<ServiceCreateBrowserRecord> serviceCreateBrowserCalls();
VHOST_API void clearServiceCreateBrowserCalls();
// While set, CreateBrowser starts nothing and answers false (the call is
// still recorded).
VHOST_API void setServiceCreateBrowserRefuses(bool refuses);

// A call made on a fake engine object.
struct FakeCall {
    QString op;      // operation name, e.g. "SetURL"
    QString detail;  // main argument where useful
    int thread;      // engine thread it came on (-1: none)
};

// Answered by every fake engine object.
struct IHostsimFake : IUnknown {
    virtual QVector<FakeCall> fakeCalls() = 0;
    virtual int32_t fakeRefCount() = 0;
};

// Calls recorded on a fake engine object (empty for anything else).
VHOST_API QVector<FakeCall> fakeCallsOf(IUnknown *object);
// Its reference count, or -1 when it is no fake.
VHOST_API int32_t fakeRefCountOf(IUnknown *object);

} // namespace hostsim

VX_DECLARE_IID(hostsim::IHostsimFake, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8fff")
