/*
 * Builds a fake browser that owns a host, optionally a main frame and optionally an extension, and
 * writes the watched calls of these parts as text to one CallLog. The parts are created with the
 * browser and reached through GetHost, GetMainFrame and QueryInterface, which hand out a new
 * reference each time. The log is held by plain pointer throughout, so it has to outlive the
 * fakes. RequestCallback logs in the same way but stands alone, and makeTestWindow supplies a
 * window that can be given to a browser.
 */
#pragma once
// A fake engine browser with a host, a main frame and the host's browser
// extension; calls the tests watch go to one shared log.

#include "hostapi/cef_callbacks.h"
#include "tests/support/fake_engine.h"

#include "hostsim/testing_win32.h"

#include <QString>

namespace vtestfake {

using vtest::CallLog;

class Frame : public vtest::DefaultFrame<vtest::CountedFake<IJSApiCefFrame>> {
public:
    explicit Frame(CallLog *log) : m_log(log) {}
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t line) override
    {
        m_log->add(QStringLiteral("ExecuteJavaScript %1 %2 %3").arg(code, scriptUrl).arg(line));
    }
    // A fixed, recognisable address, so a logged script URL can be traced back to this frame.
    QString GetURL() override { return QStringLiteral("https://page.example/main"); }
    bool IsMain() override { return true; }

private:
    CallLog *m_log;
};

class Host : public vtest::DefaultBrowserHost<vtest::CountedFake<IJSApiCefBrowserHost>> {
public:
    Host(CallLog *log, HWND window) : m_log(log), m_window(window) {}
    void CloseBrowser(bool force) override
    {
        // Read at the moment of the call, since the window may be moved or destroyed afterwards.
        // The null test comes first because there is no window to look up without a handle. A
        // forced close with an ordinary window logs "CloseBrowser 1 parked=0".
        const bool parked = m_window && win32model::window(m_window).messageOnly;
        m_log->add(QStringLiteral("CloseBrowser %1 parked=%2").arg(force).arg(parked));
    }
    // The handle is borrowed: the host neither creates nor destroys the window.
    WindowHandle GetWindowHandle() override { return m_window; }
    void NotifyMoveOrResizeStarted() override { m_log->add(QStringLiteral("NotifyMoveOrResizeStarted")); }

private:
    CallLog *m_log;
    HWND m_window;
};

class BrowserExt : public vtest::DefaultBrowserExt<vtest::CountedFake<IJSApiCefBrowserExt>> {
public:
    explicit BrowserExt(CallLog *log) : m_log(log) {}
    void SetApiIntegrity(int32_t level) override { m_log->add(QStringLiteral("SetApiIntegrity %1").arg(level)); }

private:
    CallLog *m_log;
};

class Browser : public vtest::DefaultBrowser<vtest::CountedFake<IJSApiCefBrowser>> {
public:
    // window: the engine's browser window (may be null); withExt: answers
    // the host's browser extension.
    Browser(CallLog *log, HWND window = nullptr, bool withExt = false, bool withFrame = true)
        : m_log(log), m_host(new Host(log, window)), m_frame(withFrame ? new Frame(log) : nullptr),
          m_ext(withExt ? new BrowserExt(log) : nullptr)
    {
    }
    // Gives up the browser's own reference to each part; a part that someone else still holds
    // lives on.
    ~Browser() override
    {
        m_host->Release();
        if (m_frame)
            m_frame->Release();
        if (m_ext)
            m_ext->Release();
    }
    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        // Counted for the caller, who has to release it; out must not be null.
        m_host->AddRef();
        *out = m_host;
        return S_OK;
    }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override
    {
        *out = m_frame;
        // A browser made without a frame answers null with S_FALSE, which still passes
        // SUCCEEDED().
        if (m_frame)
            m_frame->AddRef();
        return m_frame ? S_OK : S_FALSE;
    }
    // The same for each instance, so two fakes can be told apart by IsSame but not by identifier.
    int32_t GetIdentifier() override { return 7; }
    bool IsSame(IJSApiCefBrowser *that) override { return that == this; }

protected:
    bool queryExtra(REFIID iid, void **out) override
    {
        if (m_ext && iid == vbase::uuidOf<IJSApiCefBrowserExt>()) {
            // The extension is an object with its own count, so this reference leaves the
            // browser's count unchanged.
            m_ext->AddRef();
            *out = static_cast<IJSApiCefBrowserExt *>(m_ext);
            return true;
        }
        return false;
    }

private:
    CallLog *m_log;
    Host *m_host;
    Frame *m_frame;
    BrowserExt *m_ext;
};

class RequestCallback : public vtest::CountedFake<IJSApiCefRequestCallback> {
public:
    explicit RequestCallback(CallLog *log) : m_log(log) {}
    void Continue(bool allow) override { m_log->add(QStringLiteral("Continue %1").arg(allow)); }
    void Cancel() override { m_log->add(QStringLiteral("Cancel")); }

private:
    CallLog *m_log;
};

// A window of a class of its own, as the engine's browser window.
inline HWND makeTestWindow(HWND parent = nullptr)
{
    // A static initialiser runs once, so later calls don't try to register the same class name
    // again, which would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"VTestBrowserWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // WS_CHILD needs a parent, so it is set only when one is given. The caller owns the window and
    // has to destroy it.
    return CreateWindowExW(0, L"VTestBrowserWindow", L"", parent ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr,
                           nullptr, nullptr);
}

} // namespace vtestfake
