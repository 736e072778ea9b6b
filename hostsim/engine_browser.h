#pragma once
// Fake browsers of the simulated engine: browser, browser host, main frame,
// request context with its cookie manager, and response. Each keeps a real
// reference count, records its calls with the engine thread they came on,
// counts in the engine's live-object count and answers its host extension
// interface while the test switch of that extension is on.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostsim/engine_objects.h"
#include "hostsim/testing_browser.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <functional>

namespace hostsim {
namespace engine {

bool extensionAnswered(Extension which);

// Counting, IUnknown and the call record for an engine interface with one
// optional host extension.
template <class Iface, class Ext, Extension Which>
class FakeWithExt : public Iface, public Ext, public IHostsimFake {
public:
    FakeWithExt() { objectCreated(); }
    virtual ~FakeWithExt() { objectDestroyed(); }
    FakeWithExt(const FakeWithExt &) = delete;
    FakeWithExt &operator=(const FakeWithExt &) = delete;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
        } else if (iid == vbase::uuidOf<Ext>() && extensionAnswered(Which)) {
            *out = static_cast<Ext *>(this);
        } else if (iid == vbase::uuidOf<IHostsimFake>()) {
            *out = static_cast<IHostsimFake *>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return uint32_t(m_refs.fetch_add(1, std::memory_order_relaxed) + 1); }
    uint32_t Release() override
    {
        const int32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }

    QVector<FakeCall> fakeCalls() override
    {
        QMutexLocker lock(&m_callsMutex);
        return m_calls;
    }
    int32_t fakeRefCount() override { return m_refs.load(); }

protected:
    void record(const char *op, const QString &detail = QString())
    {
        FakeCall call{QString::fromLatin1(op), detail, currentEngineThread()};
        QMutexLocker lock(&m_callsMutex);
        m_calls.push_back(std::move(call));
    }

private:
    std::atomic<int32_t> m_refs{1};
    QMutex m_callsMutex;
    QVector<FakeCall> m_calls;
};

// Runs fn once on an engine thread, after delayMs; false (and fn dropped
// unrun) when the engine refuses the task.
bool postToEngine(int threadId, std::function<void()> fn, int64_t delayMs = 0);

// Browser creation for zaduzid::CreateWebBrowserWithJSApi: records nothing
// itself; answers the creation result.
int32_t createBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                      const JSApiBrowserSettings &settings, IJSApiCefRequestContext *requestContext);

// Called by stopEngine once the engine threads have ended: every browser
// still alive is torn down (window destroyed, client and context released).
void releaseBrowsersAtStop();

// A new response with one reference, and where it came from.
IJSApiCefResponse *newResponse();
void setResponseRemote(IJSApiCefResponse *response, const QString &host, uint16_t port, int64_t time);

// Records of testing_browser.h kept for the page model.
void noteLoadUrl(int browserId, const QString &url);
void noteScript(int browserId, const QString &code);

} // namespace engine
} // namespace hostsim
