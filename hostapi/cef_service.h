#pragma once
// The host's browser-engine service: thread affinity, task posting, object
// factories and small utilities. Slot numbers are declaration order; the
// reserved slots keep later operations at the host's numbering.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_time.h"
#include "hostapi/iids.h"
#include "base/unknown.h"

#include <cstdint>

// Engine thread ids, the engine's own numbering.
namespace JSApiCef {
enum ThreadId : int32_t {
    TID_UI = 0,  // user interface thread
    TID_IO = 5,  // IO thread
};
} // namespace JSApiCef

// A unit of work run once on an engine thread.
struct IJSApiCefTask : IUnknown {
    virtual HRESULT Execute() = 0;  // slot 3
};

// A lock owned by the engine; AssertLocked checks that the caller holds it.
struct IJSApiCefLock : IUnknown {
    virtual HRESULT Lock() = 0;          // slot 3
    virtual HRESULT AssertLocked() = 0;  // slot 4
    virtual HRESULT Unlock() = 0;        // slot 5
};

struct IJSApiCefService : IUnknown {
    // 3: starts a new browser for client with that window information,
    // start URL, settings, extra data for the render side (may be null) and
    // request context (null: a fresh one). The browser arrives later through
    // the client's OnAfterCreated on thread 0; false when nothing was started.
    virtual bool CreateBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                               const JSApiBrowserSettings &settings, IJSApiCefDictionaryValue *extraData,
                               IJSApiCefRequestContext *requestContext) = 0;

    // 4-33: not used by the module.
    VX_RESERVED_SLOT(4) VX_RESERVED_SLOT(5) VX_RESERVED_SLOT(6)
    VX_RESERVED_SLOT(7) VX_RESERVED_SLOT(8) VX_RESERVED_SLOT(9) VX_RESERVED_SLOT(10)
    VX_RESERVED_SLOT(11) VX_RESERVED_SLOT(12) VX_RESERVED_SLOT(13) VX_RESERVED_SLOT(14)
    VX_RESERVED_SLOT(15) VX_RESERVED_SLOT(16) VX_RESERVED_SLOT(17) VX_RESERVED_SLOT(18)
    VX_RESERVED_SLOT(19) VX_RESERVED_SLOT(20) VX_RESERVED_SLOT(21) VX_RESERVED_SLOT(22)
    VX_RESERVED_SLOT(23) VX_RESERVED_SLOT(24) VX_RESERVED_SLOT(25) VX_RESERVED_SLOT(26)
    VX_RESERVED_SLOT(27) VX_RESERVED_SLOT(28) VX_RESERVED_SLOT(29) VX_RESERVED_SLOT(30)
    VX_RESERVED_SLOT(31) VX_RESERVED_SLOT(32) VX_RESERVED_SLOT(33)

    // 34: true exactly when the caller runs on that engine thread.
    virtual bool CurrentlyOn(int32_t threadId) = 0;
    // 35: the service takes its own reference and runs Execute once, later,
    // on that thread. Fails (and keeps nothing) for an unknown thread or a
    // stopped engine.
    virtual HRESULT PostTask(int32_t threadId, IJSApiCefTask *task) = 0;
    // 36: as PostTask, not before delayMs milliseconds have passed.
    virtual HRESULT PostDelayedTask(int32_t threadId, IJSApiCefTask *task, int64_t delayMs) = 0;

    // 37: the MIME type of a file-name extension (without the dot), from
    // the engine's table; empty when unknown.
    virtual QString GetMimeType(const QString &extension) = 0;
    // 38: a stream reader over a copy of size bytes at data.
    virtual HRESULT CreateStreamReaderForData(const void *data, int64_t size, IJSApiCefStreamReader **out) = 0;

    VX_RESERVED_SLOT(39) VX_RESERVED_SLOT(40)
    VX_RESERVED_SLOT(41) VX_RESERVED_SLOT(42) VX_RESERVED_SLOT(43)

    // 44-46: new objects; *out carries the one reference the caller takes over.
    virtual HRESULT CreatePostDataElement(IJSApiCefPostDataElement **out) = 0;
    virtual HRESULT CreatePostData(IJSApiCefPostData **out) = 0;
    virtual HRESULT CreateRequest(IJSApiCefRequest **out) = 0;

    // 47: new, empty drag data.
    virtual HRESULT CreateDragData(IJSApiCefDragData **out) = 0;

    VX_RESERVED_SLOT(48)

    // 49, 50
    virtual HRESULT CreateDictionaryValue(IJSApiCefDictionaryValue **out) = 0;
    virtual HRESULT CreateValue(IJSApiCefValue **out) = 0;

    VX_RESERVED_SLOT(51) VX_RESERVED_SLOT(52) VX_RESERVED_SLOT(53) VX_RESERVED_SLOT(54)
    VX_RESERVED_SLOT(55) VX_RESERVED_SLOT(56)

    // 57: a new request context, or null in *out.
    virtual HRESULT CreateRequestContext(const JSApiRequestContextSettings &settings,
                                         IJSApiCefRequestContextHandler *handler,
                                         IJSApiCefRequestContext **out) = 0;
    // 58: seconds since 1970 (UTC) of an engine time record.
    virtual HRESULT TimeToTimeT(const JSApiTime &time, int64_t *out) = 0;

    VX_RESERVED_SLOT(59) VX_RESERVED_SLOT(60) VX_RESERVED_SLOT(61) VX_RESERVED_SLOT(62)
    VX_RESERVED_SLOT(63) VX_RESERVED_SLOT(64) VX_RESERVED_SLOT(65) VX_RESERVED_SLOT(66)
    VX_RESERVED_SLOT(67) VX_RESERVED_SLOT(68) VX_RESERVED_SLOT(69)

    // 70
    virtual HRESULT CreateLock(IJSApiCefLock **out) = 0;

    VX_RESERVED_SLOT(71)

    // 72: *holder keeps object alive; after the holder's last Release the
    // service drops its reference to object on threadId.
    virtual HRESULT DeleteOnThread(int32_t threadId, IUnknown *object, IUnknown **holder) = 0;
    // 73, 74: assertions engine callbacks make first; the result is ignored.
    virtual HRESULT RequireUIThread() = 0;
    virtual HRESULT RequireIOThread() = 0;
};

// IDs the simulated host answers for its own objects.
VX_DECLARE_IID(IJSApiCefService, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f20")
VX_DECLARE_IID(IJSApiCefLock, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f21")
