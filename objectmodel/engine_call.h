#pragma once
// Driving engine objects from any thread: call at once when already on the
// engine thread, otherwise post a task that makes the same call there.
// Without an engine service nothing happens and the helpers answer false.

#include "hostapi/jsapicef_service.h"
#include "objectmodel/vjstask.h"

#include <utility>

namespace JSApiCef {

// False also when no engine runs.
inline bool currentlyOn(int32_t threadId)
{
    IJSApiCefService *service = GetJSApiCefService();
    return service && service->CurrentlyOn(threadId);
}

// Posts member(target, args...) to threadId (after delayMs when above 0).
// True when the service took the task.
template <class M, class Tgt, class... Args>
bool postToThread(int32_t threadId, int64_t delayMs, M member, Tgt target, Args... args)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    vbase::qz_comptr<IJSApiCefTask> task;
    createTask(task, member, std::move(target), std::move(args)...);
    const HRESULT hr = delayMs > 0 ? service->PostDelayedTask(threadId, task, delayMs)
                                   : service->PostTask(threadId, task);
    return SUCCEEDED(hr);
}

// Calls member(target, args...) now when the caller runs on threadId,
// else posts it there. The caller never waits and learns no result; true
// when the call ran or was posted.
template <class M, class Tgt, class... Args>
bool callOrPost(int32_t threadId, M member, Tgt target, Args... args)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    if (service->CurrentlyOn(threadId)) {
        auto *t = detail::rawTarget(target);
        if (t)
            (void)(t->*member)(args...);
        return true;
    }
    vbase::qz_comptr<IJSApiCefTask> task;
    createTask(task, member, std::move(target), std::move(args)...);
    return SUCCEEDED(service->PostTask(threadId, task));
}

} // namespace JSApiCef
