// Browsers of the simulated engine: the switches and records of
// testing_browser.h, browser creation, and its test controls. The fakes
// themselves live in hostsim/fake_*.h.

#include "hostsim/engine_browser.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostsim/engine_objects.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_cookie_manager.h"
#include "hostsim/fake_request_context.h"
#include "hostsim/frame_source.h"
#include "hostsim/page_model.h"
#include "hostsim/pdf_print.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace hostsim {
namespace engine {

namespace {

// Creates simulated browsers and carries them from request to teardown. createBrowser registers a
// browser under a new id and posts the rest to the engine's UI thread, where reportCreated makes
// the windows, tells the client and starts the first load. The live list, the records and the test
// switches share one Controls object and its mutex, and later events find their record by browser
// id through updateRecord. The failure switches are read when a browser is requested, so a test
// sets them beforehand.
const std::wstring kTag = L"hostsim browser";

} // namespace

// --- switches and records --------------------------------------------------

Controls &controls()
{
    static Controls c;
    return c;
}

// fn runs with the controls mutex held, so it must not call functions here that lock it again, nor
// client code that might. An id without a record, because it was cleared or trimmed, is ignored.
void updateRecord(int id, const std::function<void(BrowserRecord &)> &fn)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto &r : c.records) {
        if (r.identifier == id) {
            fn(r);
            return;
        }
    }
}

bool extensionAnswered(Extension which)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.extensions[int(which)];
}

// Returns false when the function was not queued and will not run; the caller then has to undo
// what it prepared, as createBrowser does.
bool postToEngine(int threadId, std::function<void()> fn, int64_t delayMs)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    auto *task = new FunctionTask(std::move(fn));
    // A delay of zero or less goes through the service like an ordinary task; only a real delay
    // takes the scripted path.
    const HRESULT hr = delayMs > 0 ? engine::postScriptedTask(threadId, task, delayMs)
                                   : service->PostTask(threadId, task);
    // Gives up the reference held since new. After a successful post the queue's own reference
    // keeps the task alive.
    task->Release();
    return SUCCEEDED(hr);
}

void noteLoadUrl(int browserId, const QString &url)
{
    updateRecord(browserId, [&](BrowserRecord &r) {
        // Kept apart from the list, which is trimmed to the newest URLs.
        r.lastLoadedUrl = url;
        r.loadedUrls.push_back(url);
        records::keepNewest(r.loadedUrls);
    });
}

void noteScript(int browserId, const QString &code)
{
    updateRecord(browserId, [&](BrowserRecord &r) {
        r.scripts.push_back(code);
        records::keepNewest(r.scripts);
    });
}

// Records of closed browsers beyond the cap go, oldest first; those of live
// browsers stay.
void dropOldestClosedRecords(QVector<BrowserRecord> &records)
{
    // Zero or negative while the list is within the cap, and then the loop does not run. With
    // three records too many but only two closed ones, both go and the list stays one over the
    // cap.
    int excess = records.size() - records::kCap;
    for (auto it = records.begin(); excess > 0 && it != records.end();) {
        if (it->closed) {
            // erase already returns the next element, so stepping on here would skip one.
            it = records.erase(it);
            --excess;
        } else {
            ++it;
        }
    }
}

// Creation, on thread 0: the window, then the report, then the start URL.
void reportCreated(qz_stdptr<FakeBrowser> browser, JSApiWindowInfo info, QString url, bool failLater,
                   int32_t exceptionCode)
{
    qz_stdptr<IJSApiCefClient> client;
    {
        // The browser may have been closed between the request and this task; then nothing is
        // reported. The client is copied out as a counted pointer so that it can be called without
        // the page's mutex held.
        std::lock_guard<std::mutex> l(browser->page->mutex);
        if (browser->page->closed)
            return;
        client = browser->page->client;
    }
    // The failing case ends here: no window, no OnAfterCreated and no load. The client hears of it
    // through OnBrowserException only when the code is not 0.
    if (failLater) {
        VxLoggerLite::writeInfo(kTag, QStringLiteral("browser %1 fails after creation").arg(browser->page->browserId)
                                          .toStdWString());
        if (client && exceptionCode != 0)
            client->OnBrowserException(exceptionCode);
        browser->teardown();
        return;
    }
    if (!info.windowless) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProcW;
        // A second registration fails harmlessly: the class stays.
        wc.lpszClassName = L"Chrome_WidgetWin_0";
        ::RegisterClassExW(&wc);
        wc.lpszClassName = L"Chrome_RenderWidgetHostHWND";
        ::RegisterClassExW(&wc);
        DWORD style = info.style;
        // A style of 0 means the caller left it open: a child window when there is a parent,
        // otherwise a pop-up.
        if (!style)
            style = info.parentWindow ? JSApiWindowInfo::kChildStyle : JSApiWindowInfo::kPopupStyle;
        const std::wstring name = info.windowName.toStdWString();
        HWND window = ::CreateWindowExW(info.exStyle, L"Chrome_WidgetWin_0", name.c_str(), style, info.x, info.y,
                                        info.width, info.height, info.parentWindow, nullptr, nullptr, nullptr);
        HWND render = nullptr;
        if (window) {
            // A child of the outer window, placed at its origin with the size requested for the
            // outer one.
            render = ::CreateWindowExW(0, L"Chrome_RenderWidgetHostHWND", L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                       info.width, info.height, window, nullptr, nullptr, nullptr);
        } else {
            // A failed window is only logged. Creation goes on, and the client still gets its
            // browser, with null window handles.
            VxLoggerLite::writeError(kTag, QStringLiteral("browser %1: no window (error %2)")
                                               .arg(browser->page->browserId)
                                               .arg(::GetLastError())
                                               .toStdWString());
        }
        // Set before OnAfterCreated, so a client that asks for the window inside that call gets
        // it.
        browser->setWindows(window, render);
        updateRecord(browser->page->browserId, [window](BrowserRecord &r) { r.window = window; });
    }
    // Marked before the client is told, so the record already says so while OnAfterCreated runs.
    updateRecord(browser->page->browserId, [](BrowserRecord &r) { r.reported = true; });
    // Called with neither the page's nor the controls' mutex held, which leaves the client free to
    // call back into the browser.
    if (client)
        client->OnAfterCreated(browser.get());
    // Windowless browsers have no window to paint into, so their frame source starts instead, once
    // the client knows the browser.
    if (info.windowless)
        frameSourceCreated(browser.get());
    // Comes last, so load notifications follow OnAfterCreated. An empty URL starts no load.
    if (!url.isEmpty()) {
        qz_stdptr<IJSApiCefFrame> frame = browser->mainFrame();
        if (frame)
            startLoad(browser.get(), frame.get(), browser->page, url);
    }
}

// S_OK means only that creation was queued; a later failure reaches the client, not this caller. A
// stopped engine gives E_FAIL and a missing client E_INVALIDARG, both before an id is used up.
int32_t createBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                      const JSApiBrowserSettings &, IJSApiCefRequestContext *requestContext,
                      IJSApiCefMessageRouterBrowserSideHandler *routerHandler, qz_stdptr<FakeBrowser> *made)
{
    if (!GetJSApiCefService()) {
        VxLoggerLite::writeError(kTag, L"CreateWebBrowserWithJSApi: engine not running");
        return E_FAIL;
    }
    if (!client) {
        VxLoggerLite::writeError(kTag, L"CreateWebBrowserWithJSApi: no client");
        return E_INVALIDARG;
    }
    // A browser without a context of its own gets a fresh one.
    qz_stdptr<IJSApiCefRequestContext> context(requestContext);
    // attach takes over the reference that comes with the new context and adds none.
    if (!context)
        context.attach(newRequestContext(JSApiRequestContextSettings()));

    Controls &c = controls();
    int id = 0;
    bool failLater = false;
    int32_t exceptionCode = 0;
    qz_stdptr<FakeBrowser> browser;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        id = c.nextBrowserId++;
        // Copied at the time of the request: changing the switches afterwards does not affect a
        // browser already on its way.
        failLater = c.failsLater;
        exceptionCode = c.exceptionCode;
        browser.attach(new FakeBrowser(id, client, context.get()));
        browser->page->router = routerHandler;  // not shared yet
        // The live list holds a counted reference, so the browser outlives this call even if the
        // caller does not ask for it.
        c.live.push_back(browser);
        BrowserRecord r;
        r.browser = browser.get();
        r.identifier = id;
        r.client = client;
        r.parent = windowInfo.parentWindow;
        r.windowName = windowInfo.windowName;
        r.startUrl = url;
        c.records.push_back(r);
        dropOldestClosedRecords(c.records);
    }
    // The task runs after the caller's structure may be gone, so it works on copies.
    const JSApiWindowInfo info = windowInfo;
    // Posted after the controls mutex is released, because the task takes that mutex itself
    // through updateRecord.
    if (!postToEngine(JSApiCef::TID_UI,
                      [browser, info, url, failLater, exceptionCode] {
                          reportCreated(browser, info, url, failLater, exceptionCode);
                      })) {
        // The browser is already in the live list by now, so a failed post has to tear it down
        // again.
        browser->teardown();
        return E_FAIL;
    }
    // Filled in only on success. The task may have run by then, so the client can hear of the
    // browser before the caller does.
    if (made)
        *made = browser;
    return S_OK;
}

// Returns a counted pointer, which keeps the browser alive after the lock is released, or an empty
// one for an unknown id.
qz_stdptr<FakeBrowser> liveBrowser(int browserId)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const qz_stdptr<FakeBrowser> &b : c.live)
        if (b && b->page->browserId == browserId)
            return b;
    return {};
}

void releaseBrowsersAtStop()
{
    std::vector<qz_stdptr<FakeBrowser>> live;
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Works on a copy, so teardown runs without the mutex and may change the live list without
        // upsetting the loop. The copies also hold the browsers until the loop is done.
        live = c.live;
    }
    for (auto &b : live)
        b->teardown();
}

} // namespace engine

// --- test controls ---------------------------------------------------------
using namespace engine;

void setExtensionAnswered(Extension which, bool answered)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.extensions[int(which)] = answered;
}

// A code of 0 makes creation fail silently: the browser is torn down without a call to the client.
void setCreateBrowserFailsLater(bool fails, int32_t exceptionCode)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.failsLater = fails;
    c.exceptionCode = exceptionCode;
}

QVector<BrowserRecord> createdBrowsers()
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    return records::ownCopy(c.records);
}

BrowserRecord browserRecord(int identifier)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const auto &r : c.records)
        if (r.identifier == identifier)
            return r;
    // An unknown id gives a default record rather than an error.
    return BrowserRecord();
}

void clearBrowserRecords()
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Records of open browsers stay, since updateRecord still writes to them.
    c.records.erase(std::remove_if(c.records.begin(), c.records.end(), [](const BrowserRecord &r) { return r.closed; }),
                    c.records.end());
}

int liveBrowsers()
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    return int(c.live.size());
}

QVector<JSApiCookie> storedCookies(IUnknown *object)
{
    if (!object)
        return {};
    // Accepts either kind of object: first it is tried as a request context, whose cookie manager
    // is read, then as a cookie manager itself. An object that is neither of the two fakes gives
    // an empty list.
    qz_stdptr<IJSApiCefRequestContext> context(object);
    if (auto *fake = dynamic_cast<FakeRequestContext *>(context.get()))
        return fake->cookieManager()->snapshot();
    qz_stdptr<IJSApiCefCookieManager> manager(object);
    if (auto *fake = dynamic_cast<FakeCookieManager *>(manager.get()))
        return fake->snapshot();
    return {};
}

void setCookieFlushRefused(bool refused)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.flushRefused = refused;
}

void setCookieManagerAnswered(bool answered)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.cookieManagerAnswered = answered;
}

void setBackgroundColorAnswer(bool taken)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.backgroundColorAnswer = taken;
}

void setAddNamedEntryAnswer(bool taken)
{
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.addNamedEntryAnswer = taken;
}

void resetPageModel();

// Puts the switches back to their defaults but leaves records, live browsers and the id counter
// alone, so ids go on rising from one test to the next.
void resetBrowserControls()
{
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Indexed: g++ 12 misjudges the bounds of the memset a range loop becomes.
        for (size_t i = 0; i < std::size(c.extensions); ++i)
            c.extensions[i] = true;
        c.failsLater = false;
        c.exceptionCode = 0;
        c.flushRefused = false;
        c.cookieManagerAnswered = true;
        c.backgroundColorAnswer = true;
        c.addNamedEntryAnswer = true;
    }
    // Called after the block has released the controls mutex, so these resets do not run under it.
    resetPageModel();
    engine::resetPdfPrint();
}

} // namespace hostsim
