#pragma once
// A browser and its host for the container tests: the host answers a window
// handle and counts close requests; nothing else acts. References are
// counted but never free the objects, which the test owns.

#include "tests/support/fake_engine.h"

namespace vtest {

class FakeBrowserHost : public DefaultBrowserHost<CountedFake<IJSApiCefBrowserHost, FakeLifetime::ByTest>> {
public:
    HWND window = nullptr;
    int closeRequests = 0;

    WindowHandle GetWindowHandle() override { return window; }
    void CloseBrowser(bool) override { ++closeRequests; }
};

class FakeBrowser : public DefaultBrowser<CountedFake<IJSApiCefBrowser, FakeLifetime::ByTest>> {
public:
    FakeBrowserHost host;
    bool hasHost = true;

    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        *out = nullptr;
        if (!hasHost)
            return E_FAIL;
        host.AddRef();
        *out = &host;
        return S_OK;
    }
};

} // namespace vtest
