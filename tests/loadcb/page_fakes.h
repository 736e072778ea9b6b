#pragma once
// A browser with one main frame and free-standing frames, counted, that record
// the scripts run on them. Enough of the engine for the load callbacks.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing_engine.h"
#include "objectmodel/vcomobject.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QVector>

#include <functional>

namespace loadtest {

struct ScriptRun {
    int codeLength;
    QString scriptUrl;
    int thread;
};

class FakeFrame : public IJSApiCefFrame {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefFrame>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefFrame>>;
    FakeFrame() = default;
    virtual ~FakeFrame() = default;

    void setUp(int64_t id, const QString &url, bool isMain)
    {
        m_id = id;
        m_url = url;
        m_main = isMain;
    }
    QVector<ScriptRun> scripts()
    {
        QMutexLocker lock(&m_mutex);
        return m_scripts;
    }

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
    void LoadRequest(IJSApiCefRequest *) override {}
    void LoadURL(const QString &) override {}
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t) override
    {
        QMutexLocker lock(&m_mutex);
        m_scripts.push_back({int(code.size()), scriptUrl, hostsim::currentEngineThread()});
        m_lastScript = code;
    }
    bool IsMain() override { return m_main; }
    bool IsFocused() override { return false; }
    QString GetName() override { return {}; }
    int64_t GetIdentifier() override { return m_id; }
    HRESULT GetParent(IJSApiCefFrame **) override { return E_NOTIMPL; }
    QString GetURL() override { return m_url; }
    HRESULT GetBrowser(IJSApiCefBrowser **) override { return E_NOTIMPL; }
    void SendProcessMessage(int32_t, IJSApiCefProcessMessage *) override {}

    QString lastScript()
    {
        QMutexLocker lock(&m_mutex);
        return m_lastScript;
    }

private:
    int64_t m_id = 0;
    QString m_url;
    bool m_main = false;
    QMutex m_mutex;
    QVector<ScriptRun> m_scripts;
    QString m_lastScript;
};
using FakeFrameObject = vbase::VComObject<FakeFrame>;

inline vbase::qz_comptr<FakeFrameObject> makeFrame(int64_t id, const QString &url, bool isMain)
{
    vbase::qz_comptr<FakeFrameObject> frame;
    frame.attach(FakeFrameObject::CreateInstance());
    frame->setUp(id, url, isMain);
    return frame;
}

class FakeBrowser : public IJSApiCefBrowser {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefBrowser>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefBrowser>>;
    FakeBrowser() = default;
    virtual ~FakeBrowser() = default;

    void setMainFrame(IJSApiCefFrame *frame) { m_mainFrame = frame; }

    HRESULT GetHost(IJSApiCefBrowserHost **) override { return E_NOTIMPL; }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int32_t GetIdentifier() override { return 1; }
    bool IsSame(IJSApiCefBrowser *that) override { return that == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_mainFrame.get();
        if (!*out)
            return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT GetFocusedFrame(IJSApiCefFrame **) override { return E_NOTIMPL; }
    HRESULT GetFrameByIdentifier(int64_t, IJSApiCefFrame **) override { return E_NOTIMPL; }
    HRESULT GetFrameByName(const QString &, IJSApiCefFrame **) override { return E_NOTIMPL; }
    size_t GetFrameCount() override { return m_mainFrame ? 1 : 0; }
    void GetFrameIdentifiers(std::vector<int64_t> &) override {}
    void GetFrameNames(QStringList &) override {}
    bool AddNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override { return true; }
    bool RemoveNamedEntry(const QString &) override { return true; }
    void ClearNamedEntries() override {}

private:
    vbase::qz_comptr<IJSApiCefFrame> m_mainFrame;
};
using FakeBrowserObject = vbase::VComObject<FakeBrowser>;

inline vbase::qz_comptr<FakeBrowserObject> makeBrowser(IJSApiCefFrame *mainFrame = nullptr)
{
    vbase::qz_comptr<FakeBrowserObject> browser;
    browser.attach(FakeBrowserObject::CreateInstance());
    browser->setMainFrame(mainFrame);
    return browser;
}

// A task that runs a function on the engine thread it is posted to.
class FunctionTask : public IJSApiCefTask {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefTask>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefTask>>;
    explicit FunctionTask(std::function<void()> function) : m_function(std::move(function)) {}
    virtual ~FunctionTask() = default;
    HRESULT Execute() override
    {
        if (m_function)
            m_function();
        return S_OK;
    }

private:
    std::function<void()> m_function;
};

inline bool postToEngine(int threadId, std::function<void()> function)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    vbase::qz_comptr<IJSApiCefTask> task;
    task.attach(new vbase::VComObject<FunctionTask>(std::move(function)));
    return SUCCEEDED(service->PostTask(threadId, task.get()));
}

} // namespace loadtest
