#pragma once
// A small engine browser for web-view tests: a browser with an optional main
// frame and sub-frames, and a browser host with a native window. Each object
// counts its references and records the calls made on it with the engine
// thread and the Qt thread they came on.

#include "hostapi/cef_objects.h"
#include "hostapi/iids.h"
#include "hostsim/testing_engine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

namespace vtest {

struct RecordedCall {
    QString op;
    QString detail;
    int engineThread; // 0, 5 or -1
    QThread *thread;  // the Qt thread object of the caller
};

template <class Iface>
class Counted : public Iface {
public:
    virtual ~Counted() = default;
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        const int n = --m_refs;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }
    int refs() const { return m_refs.load(); }

    QVector<RecordedCall> calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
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
    void record(const char *op, const QString &detail = QString())
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back({QString::fromLatin1(op), detail, hostsim::currentEngineThread(), QThread::currentThread()});
    }

private:
    std::atomic<int> m_refs{1};
    QMutex m_mutex;
    QVector<RecordedCall> m_calls;
};

class FakeFrame final : public Counted<IJSApiCefFrame> {
public:
    FakeFrame(int64_t id, bool main, const QString &url) : m_id(id), m_main(main), m_url(url) {}

    bool IsValid() override { return true; }
    void Undo() override {}
    void Redo() override {}
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    void Delete() override {}
    void SelectAll() override {}
    void ViewSource() override {}
    void GetSource(IJSApiCefStringVisitor *) override {}
    void GetText(IJSApiCefStringVisitor *) override {}
    void LoadRequest(IJSApiCefRequest *request) override
    {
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
    bool IsFocused() override { return false; }
    QString GetName() override { return QString(); }
    int64_t GetIdentifier() override { return m_id; }
    HRESULT GetParent(IJSApiCefFrame **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    QString GetURL() override
    {
        QMutexLocker lock(&m_scriptMutex);
        return m_url;
    }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    void SendProcessMessage(int32_t, IJSApiCefProcessMessage *) override {}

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

class FakeBrowserHost final : public Counted<IJSApiCefBrowserHost> {
public:
    explicit FakeBrowserHost(WindowHandle window) : m_window(window) {}

    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    void CloseBrowser(bool force) override { record("CloseBrowser", force ? QStringLiteral("true") : QStringLiteral("false")); }
    bool TryCloseBrowser() override { return true; }
    void SetFocus(bool) override {}
    WindowHandle GetWindowHandle() override { return m_window; }
    WindowHandle GetOpenerWindowHandle() override { return nullptr; }
    bool HasView() override { return false; }
    HRESULT GetClient(IJSApiCefClient **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    double GetZoomLevel() override { return 0; }
    void SetZoomLevel(double) override {}
    void RunFileDialog(int32_t, const QString &, const QString &, const QStringList &, int32_t,
                       IJSApiCefRunFileDialogCallback *) override {}
    void StartDownload(const QString &) override {}
    void Print() override {}
    void PrintToPDF(const QString &, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *) override {}
    void Find(int32_t, const QString &, bool, bool, bool) override {}
    void StopFinding(bool) override {}
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t,
                      int32_t) override {}
    void CloseDevTools() override {}
    bool HasDevTools() override { return false; }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override {}
    void ReplaceMisspelling(const QString &) override {}
    void AddWordToDictionary(const QString &) override {}
    bool IsWindowRenderingDisabled() override { return false; }
    void WasResized() override {}
    void WasHidden(bool) override {}
    void NotifyScreenInfoChanged() override {}
    void Invalidate(int32_t) override {}
    void SendKeyEvent(const JSAPIKeyEvent &) override {}
    void SendMouseClickEvent(const JSApiMouseEvent &, int32_t, bool, int32_t) override {}
    void SendMouseMoveEvent(const JSApiMouseEvent &, bool) override {}
    void SendMouseWheelEvent(const JSApiMouseEvent &, int32_t, int32_t) override {}
    void SendTouchEvent(const JSAPITouchEvent &) override {}
    void SendFocusEvent(bool) override {}
    void SendCaptureLostEvent() override {}
    void NotifyMoveOrResizeStarted() override {}
    int32_t GetWindowlessFrameRate() override { return 0; }
    void SetWindowlessFrameRate(int32_t) override {}
    void ImeSetComposition(const QString &, const JSAPIComposition &, const JSApiRange &,
                           const JSApiRange &) override {}
    void ImeCommitText(const QString &, const JSApiRange &, int32_t) override {}
    void ImeFinishComposingText(bool) override {}
    void ImeCancelComposition() override {}
    void DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t) override {}
    void DragTargetDragOver(const JSApiMouseEvent &, int32_t) override {}
    void DragTargetDragLeave() override {}
    void DragTargetDrop(const JSApiMouseEvent &) override {}
    void DragSourceEndedAt(int32_t, int32_t, int32_t) override {}
    void DragSourceSystemDragEnded() override {}
    void SetAccessibilityState(int32_t) override {}
    void SetWindowVisibility(bool visible) override
    {
        record("SetWindowVisibility", visible ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void SetBackgroundColor(uint32_t) override {}
    void SetPerfSample(const QString &) override {}

private:
    WindowHandle m_window;
};

class FakeBrowser final : public Counted<IJSApiCefBrowser> {
public:
    explicit FakeBrowser(int32_t id = 7) : m_id(id) {}
    ~FakeBrowser() override
    {
        setMainFrame(nullptr);
        for (FakeFrame *f : m_subFrames)
            f->Release();
        setHost(nullptr);
    }

    // Takes a reference of its own.
    void setMainFrame(FakeFrame *frame)
    {
        if (frame)
            frame->AddRef();
        if (m_main)
            m_main->Release();
        m_main = frame;
    }
    void addSubFrame(FakeFrame *frame)
    {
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

    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        *out = m_host;
        if (!m_host)
            return E_FAIL;
        m_host->AddRef();
        return S_OK;
    }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override
    {
        record("IsLoading");
        return m_loading;
    }
    void Reload() override { record("Reload"); }
    void ReloadIgnoreCache() override { record("ReloadIgnoreCache"); }
    void StopLoad() override { record("StopLoad"); }
    int32_t GetIdentifier() override { return m_id; }
    bool IsSame(IJSApiCefBrowser *that) override { return that == this; }
    bool IsPopup() override { return false; }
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
    HRESULT GetFrameByName(const QString &, IJSApiCefFrame **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    size_t GetFrameCount() override { return size_t(m_subFrames.size()) + (m_main ? 1 : 0); }
    void GetFrameIdentifiers(std::vector<int64_t> &) override {}
    void GetFrameNames(QStringList &) override {}
    bool AddNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override
    {
        return false;
    }
    bool RemoveNamedEntry(const QString &) override { return false; }
    void ClearNamedEntries() override {}

private:
    int32_t m_id;
    bool m_loading = false;
    FakeFrame *m_main = nullptr;
    QVector<FakeFrame *> m_subFrames;
    FakeBrowserHost *m_host = nullptr;
};

} // namespace vtest
