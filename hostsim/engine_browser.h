#pragma once
// What the fake browsers of the simulated engine share; each fake has its own
// hostsim/fake_*.h: browser, browser host, main frame, request context with
// its cookie manager, and response. Each keeps a real reference count,
// records its calls with the engine thread they came on, counts in the
// engine's live-object count and answers its host extension interface while
// the test switch of that extension is on.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostsim/engine_objects.h"
#include "hostsim/testing_browser.h"

#include <QVector>

#include <functional>
#include <mutex>
#include <vector>

namespace hostsim {
namespace engine {

class FakeBrowser;

// Switches and records of testing_browser.h, shared by the fakes.
struct Controls {
    std::mutex mutex;
    bool extensions[4] = {true, true, true, true};
    bool failsLater = false;
    int32_t exceptionCode = 0;
    bool flushRefused = false;
    bool cookieManagerAnswered = true;
    bool backgroundColorAnswer = true;
    bool addNamedEntryAnswer = true;
    int nextBrowserId = 1;
    QVector<BrowserRecord> records;
    std::vector<qz_stdptr<FakeBrowser>> live;
};

Controls &controls();
void updateRecord(int id, const std::function<void(BrowserRecord &)> &fn);

bool extensionAnswered(Extension which);

// A fake of Iface that also answers its host extension Ext while the test
// switch Which is on; the count and the call record are Fake<Iface>'s.
template <class Iface, class Ext, Extension Which>
class FakeWithExt : public Fake<Iface>, public Ext {
public:
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (out && iid == vbase::uuidOf<Ext>() && extensionAnswered(Which)) {
            *out = static_cast<Ext *>(this);
            AddRef();
            return S_OK;
        }
        return Fake<Iface>::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return Fake<Iface>::AddRef(); }
    uint32_t Release() override { return Fake<Iface>::Release(); }
};

// Runs fn once on an engine thread, after delayMs; false (and fn dropped
// unrun) when the engine refuses the task.
bool postToEngine(int threadId, std::function<void()> fn, int64_t delayMs = 0);

// Browser creation for zaduzid::CreateWebBrowserWithJSApi: records nothing
// itself; answers the creation result.
// made, when given, receives the new browser.
int32_t createBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                      const JSApiBrowserSettings &settings, IJSApiCefRequestContext *requestContext,
                      IJSApiCefMessageRouterBrowserSideHandler *routerHandler = nullptr,
                      qz_stdptr<FakeBrowser> *made = nullptr);

// A live browser of that identifier, or null.
qz_stdptr<FakeBrowser> liveBrowser(int browserId);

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
