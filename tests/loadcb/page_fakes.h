#pragma once
// A browser with one main frame and free-standing frames, counted, that record
// the scripts run on them. Enough of the engine for the load callbacks.

#include "hostsim/testing_engine.h"
#include "objectmodel/vcomobject.h"
#include "tests/support/fake_engine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QVector>

namespace loadtest {

using vtest::postToEngine;

struct ScriptRun {
    int codeLength;
    QString scriptUrl;
    int thread;
};

class FakeFrame : public vtest::DefaultFrame<> {
public:
    using InterfaceList = vtest::OneInterface<IJSApiCefFrame>;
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
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t) override
    {
        QMutexLocker lock(&m_mutex);
        m_scripts.push_back({int(code.size()), scriptUrl, hostsim::currentEngineThread()});
        m_lastScript = code;
    }
    bool IsMain() override { return m_main; }
    int64_t GetIdentifier() override { return m_id; }
    QString GetURL() override { return m_url; }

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

class FakeBrowser : public vtest::DefaultBrowser<> {
public:
    using InterfaceList = vtest::OneInterface<IJSApiCefBrowser>;
    virtual ~FakeBrowser() = default;

    void setMainFrame(IJSApiCefFrame *frame) { m_mainFrame = frame; }

    int32_t GetIdentifier() override { return 1; }
    bool IsSame(IJSApiCefBrowser *that) override { return that == this; }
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
    size_t GetFrameCount() override { return m_mainFrame ? 1 : 0; }
    bool AddNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override { return true; }
    bool RemoveNamedEntry(const QString &) override { return true; }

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

} // namespace loadtest
