/*
 * Wraps a function in a counted task and posts it to an engine thread; true means the service took
 * the task, not that the function has finished.
 */
#pragma once
// Runs a function on an engine thread of the simulated service.

#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "tests/proxy/fake_engine.h"

#include <functional>

namespace vtestfake {

class FnTask : public Counted<IJSApiCefTask> {
public:
    explicit FnTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    HRESULT Execute() override
    {
        m_fn();
        return S_OK;
    }

private:
    std::function<void()> m_fn;
};

inline bool postToEngine(int threadId, std::function<void()> fn)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    auto *task = new FnTask(std::move(fn));
    const HRESULT hr = service->PostTask(threadId, task);
    // Drops the creator's reference whether or not the post succeeded.
    task->Release();
    return hr == S_OK;
}

} // namespace vtestfake
