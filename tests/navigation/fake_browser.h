/*
 * Plays the engine's side of a web view with hand-counted objects. A browser holds references to
 * its frames and host, and its getters give the caller a new reference to release. Calls are
 * recorded under a lock and read back as copies, so a test can look at them while another thread
 * is still calling. The browser's own setters take no lock, so the page has to be put together
 * before other threads use it.
 */
#pragma once
// A small engine browser for web-view tests: a browser with an optional main
// frame and sub-frames, and a browser host with a native window. Each object
// counts its references and records the calls made on it with the engine
// thread and the Qt thread they came on.

#include "hostsim/testing_engine.h"
#include "tests/support/fake_engine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QVector>

namespace vtest {

// The thread is kept as a bare pointer for comparing identities; the thread itself may have ended
// by the time a test reads the record.
struct RecordedCall {
    QString op;
    QString detail;
    int engineThread; // 0, 5 or -1
    QThread *thread;  // the Qt thread object of the caller
};

// The calls made on one fake, in order.
class CallRecorder {
public:
    QVector<RecordedCall> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Keeps the order of the calls but drops their position among the other operations; use the
    // form without an argument to check order across operations.
    QVector<RecordedCall> calls(const QString &op)
    {
        QMutexLocker lock(&m_mutex);
        QVector<RecordedCall> out;
        for (const RecordedCall &c : m_calls)
            if (c.op == op)
                out.push_back(c);
        return out;
    }

protected:
    // Reads both threads at the moment of the call, so a fake has to call it directly from the
    // method it stands in for.
    void record(const char *op, const QString &detail = QString())
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back({QString::fromLatin1(op), detail, hostsim::currentEngineThread(), QThread::currentThread()});
    }

private:
    QMutex m_mutex;
    QVector<RecordedCall> m_calls;
};

// The URL and the script details have a mutex of their own, apart from the recorder's private one.
// Entries at the same index of the two script lists come from the same ExecuteJavaScript call.
class FakeFrame final : public DefaultFrame<CountedFake<IJSApiCefFrame>>, public CallRecorder {
public:
    FakeFrame(int64_t id, bool main, const QString &url) : m_id(id), m_main(main), m_url(url) {}

    bool IsValid() override { return true; }
    void LoadRequest(IJSApiCefRequest *request) override
    {
        // The new request is referenced before the old one is released, so loading the same
        // request twice cannot free it in between. A null request clears the stored one and is
        // recorded with an empty detail.
        if (request)
            request->AddRef();
        IJSApiCefRequest *old = m_lastRequest;
        m_lastRequest = request;
        if (old)
            old->Release();
        record("LoadRequest", request ? request->GetURL() : QString());
    }
    void LoadURL(const QString &url) override { record("LoadURL", url); }
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t startLine) override
    {
        record("ExecuteJavaScript", code);
        QMutexLocker lock(&m_scriptMutex);
        m_scriptUrls.push_back(scriptUrl);
        m_startLines.push_back(startLine);
    }
    bool IsMain() override { return m_main; }
    int64_t GetIdentifier() override { return m_id; }
    QString GetURL() override
    {
        QMutexLocker lock(&m_scriptMutex);
        return m_url;
    }

    void setUrl(const QString &url)
    {
        QMutexLocker lock(&m_scriptMutex);
        m_url = url;
    }
    QStringList scriptUrls()
    {
        QMutexLocker lock(&m_scriptMutex);
        return m_scriptUrls;
    }
    QVector<int32_t> startLines()
    {
        QMutexLocker lock(&m_scriptMutex);
        return m_startLines;
    }
    // Borrowed: it is valid until the next LoadRequest or the end of the frame, unless the caller
    // adds a reference.
    IJSApiCefRequest *lastRequest() const { return m_lastRequest; }

    ~FakeFrame() override
    {
        if (m_lastRequest)
            m_lastRequest->Release();
    }

private:
    int64_t m_id;
    bool m_main;
    QMutex m_scriptMutex;
    QString m_url;
    QStringList m_scriptUrls;
    QVector<int32_t> m_startLines;
    IJSApiCefRequest *m_lastRequest = nullptr;
};

class FakeBrowserHost final : public DefaultBrowserHost<CountedFake<IJSApiCefBrowserHost>>, public CallRecorder {
public:
    explicit FakeBrowserHost(WindowHandle window) : m_window(window) {}

    // Only recorded. Nothing is closed or destroyed, so the steps that follow a close are up to
    // the test.
    void CloseBrowser(bool force) override { record("CloseBrowser", force ? QStringLiteral("true") : QStringLiteral("false")); }
    bool TryCloseBrowser() override { return true; }
    WindowHandle GetWindowHandle() override { return m_window; }
    void SetWindowVisibility(bool visible) override
    {
        record("SetWindowVisibility", visible ? QStringLiteral("true") : QStringLiteral("false"));
    }

private:
    WindowHandle m_window;
};

class FakeBrowser final : public DefaultBrowser<CountedFake<IJSApiCefBrowser>>, public CallRecorder {
public:
    explicit FakeBrowser(int32_t id = 7) : m_id(id) {}
    ~FakeBrowser() override
    {
        // Passing null to the setters releases what they held, which pairs each AddRef made here
        // with one Release.
        setMainFrame(nullptr);
        for (FakeFrame *f : m_subFrames)
            f->Release();
        setHost(nullptr);
    }

    // Takes a reference of its own.
    void setMainFrame(FakeFrame *frame)
    {
        // Referenced before the old frame is released, so setting the same frame again cannot
        // destroy it.
        if (frame)
            frame->AddRef();
        if (m_main)
            m_main->Release();
        m_main = frame;
    }
    void addSubFrame(FakeFrame *frame)
    {
        // The frame must not be null. One added twice is listed and referenced twice, and released
        // twice at the end.
        frame->AddRef();
        m_subFrames.push_back(frame);
    }
    void setHost(FakeBrowserHost *host)
    {
        if (host)
            host->AddRef();
        if (m_host)
            m_host->Release();
        m_host = host;
    }
    void setLoading(bool loading) { m_loading = loading; }

    // The out pointer is written in either case: null together with E_FAIL, or a host whose new
    // reference belongs to the caller.
    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        *out = m_host;
        if (!m_host)
            return E_FAIL;
        m_host->AddRef();
        return S_OK;
    }
    bool IsLoading() override
    {
        record("IsLoading");
        return m_loading;
    }
    void Reload() override { record("Reload"); }
    void ReloadIgnoreCache() override { record("ReloadIgnoreCache"); }
    void StopLoad() override { record("StopLoad"); }
    int32_t GetIdentifier() override { return m_id; }
    // Compares the objects, so two browsers with the same identifier still count as different.
    bool IsSame(IJSApiCefBrowser *that) override { return that == this; }
    bool HasDocument() override { return m_main != nullptr; }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override
    {
        *out = m_main;
        if (!m_main)
            return E_FAIL;
        m_main->AddRef();
        return S_OK;
    }
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override { return GetMainFrame(out); }
    // Searches the main frame and then all sub-frames without stopping, so with duplicate
    // identifiers the sub-frame added last wins. The lookup itself is not recorded.
    HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) override
    {
        *out = nullptr;
        if (m_main && m_main->GetIdentifier() == identifier)
            *out = m_main;
        for (FakeFrame *f : m_subFrames)
            if (f->GetIdentifier() == identifier)
                *out = f;
        if (!*out)
            return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    size_t GetFrameCount() override { return size_t(m_subFrames.size()) + (m_main ? 1 : 0); }

private:
    int32_t m_id;
    bool m_loading = false;
    FakeFrame *m_main = nullptr;
    QVector<FakeFrame *> m_subFrames;
    FakeBrowserHost *m_host = nullptr;
};

} // namespace vtest
