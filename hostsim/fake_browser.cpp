// The engine's fake browser.

#include "hostsim/fake_browser.h"
#include "hostsim/fake_context_menu.h"
#include "hostsim/frame_source.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/fake_browser_host.h"
#include "hostsim/fake_frame.h"
#include "hostsim/fake_request_context.h"

#include <algorithm>

namespace hostsim {
namespace engine {

// The initializer list builds page first, so the frame can be given it here. Host and frame both
// receive a plain pointer back to this browser, which teardown() later cuts through detach().
FakeBrowser::FakeBrowser(int id, IJSApiCefClient *client, IJSApiCefRequestContext *ctx)
    : page(std::make_shared<PageState>(id)), context(ctx)
{
    page->client = client;
    host.attach(new FakeBrowserHost(this));
    frame.attach(new FakeFrame(this, page));
}

FakeBrowser::~FakeBrowser() = default;

HRESULT FakeBrowser::GetHost(IJSApiCefBrowserHost **out)
{
    record("GetHost");
    std::lock_guard<std::mutex> l(m);
    return handOut<IJSApiCefBrowserHost>(host.get(), out);
}

// Takes a counted reference under m, so a teardown() on another thread can't free the frame
// between the read and its use. Yields null once teardown() has moved the frame out.
qz_stdptr<IJSApiCefFrame> FakeBrowser::mainFrame()
{
    std::lock_guard<std::mutex> l(m);
    return qz_stdptr<IJSApiCefFrame>(frame.get());
}

HRESULT FakeBrowser::GetMainFrame(IJSApiCefFrame **out)
{
    record("GetMainFrame");
    // The temporary from mainFrame() lives to the end of the full expression, so the frame stays
    // referenced while handOut works on the raw pointer.
    return handOut(mainFrame().get(), out);
}

HRESULT FakeBrowser::GetFocusedFrame(IJSApiCefFrame **out)
{
    record("GetFocusedFrame");
    return handOut(mainFrame().get(), out);
}

HRESULT FakeBrowser::GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out)
{
    record("GetFrameByIdentifier", QString::number(identifier));
    std::lock_guard<std::mutex> l(m);
    // An unknown identifier and a browser already torn down both end in a null frame; the test on
    // frame must come first.
    return handOut<IJSApiCefFrame>(frame && frame->identifier == identifier ? frame.get() : nullptr, out);
}

bool FakeBrowser::RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                               IJSApiResourceHandlerFactory *factory)
{
    record("RegisterSchemeHandlerFactory", domain.isEmpty() ? scheme : scheme + QLatin1Char('/') + domain);
    if (!factory)
        return false;
    schemes.addHost(scheme, domain, factory);
    return true;
}

// Asks the factories registered on the browser first and falls back to those of its request
// context, so a browser's own registration wins. The casts require that browser and context are
// this engine's fakes.
qz_stdptr<IJSApiCefResourceHandler> schemeHandlerFor(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                     IJSApiCefRequest *request)
{
    auto *fake = static_cast<FakeBrowser *>(browser);
    if (!fake)
        return nullptr;
    qz_stdptr<IJSApiCefResourceHandler> handler = fake->schemes.handlerFor(browser, frame, request);
    if (handler)
        return handler;
    qz_stdptr<IJSApiCefRequestContext> context = fake->requestContext();
    if (context)
        handler = static_cast<FakeRequestContext *>(context.get())->schemes.handlerFor(browser, frame, request);
    return handler;
}

void FakeBrowser::LoadURLInFrame(const QString &url, int64_t frameId)
{
    record("LoadURLInFrame", QStringLiteral("%1, %2").arg(url).arg(frameId));
    // The target is picked under m but loaded after the lock is released: m is not recursive, and
    // a load that calls mainFrame() would otherwise deadlock.
    qz_stdptr<IJSApiCefFrame> target;
    {
        std::lock_guard<std::mutex> l(m);
        if (frame && frame->identifier == frameId)
            target = frame.get();
    }
    if (target)  // the engine ignores a frame it does not know
        startLoad(this, target.get(), page, url);
}

HRESULT FakeBrowser::GetFrameByName(const QString &name, IJSApiCefFrame **out)
{
    record("GetFrameByName", name);
    // The single frame has an empty name, matching what GetFrameNames lists, so a non-empty name
    // finds nothing.
    return handOut(name.isEmpty() ? mainFrame().get() : nullptr, out);
}

size_t FakeBrowser::GetFrameCount()
{
    record("GetFrameCount");
    std::lock_guard<std::mutex> l(m);
    return frame ? 1 : 0;
}

void FakeBrowser::GetFrameIdentifiers(std::vector<int64_t> &identifiers)
{
    record("GetFrameIdentifiers");
    std::lock_guard<std::mutex> l(m);
    identifiers.clear();
    if (frame)
        identifiers.push_back(frame->identifier);
}

void FakeBrowser::GetFrameNames(QStringList &names)
{
    record("GetFrameNames");
    std::lock_guard<std::mutex> l(m);
    names.clear();
    if (frame)
        names << QString();
}

bool FakeBrowser::AddNamedEntry(const QString &name, const QString &, const QString &, bool, const QStringList &,
                                const QStringList &)
{
    record("AddNamedEntry", name);
    // The configured answer is copied out and the controls lock released before m is taken, so the
    // two are not nested here.
    bool taken = false;
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        taken = c.addNamedEntryAnswer;
    }
    if (!taken)
        return false;
    std::lock_guard<std::mutex> l(m);
    // A name already present keeps its place and is not added twice; the call still returns true.
    if (!namedEntries.contains(name))
        namedEntries.push_back(name);
    publishNamedEntries();
    return true;
}

bool FakeBrowser::RemoveNamedEntry(const QString &name)
{
    record("RemoveNamedEntry", name);
    std::lock_guard<std::mutex> l(m);
    const bool removed = namedEntries.removeAll(name) > 0;
    publishNamedEntries();
    return removed;
}

void FakeBrowser::ClearNamedEntries()
{
    record("ClearNamedEntries");
    std::lock_guard<std::mutex> l(m);
    namedEntries.clear();
    publishNamedEntries();
}

// Under m, so the record sees the changes in the order they were made.
void FakeBrowser::publishNamedEntries()
{
    const QStringList names = namedEntries;
    updateRecord(page->browserId, [&names](BrowserRecord &r) { r.namedEntries = names; });
}

void FakeBrowser::StopLoad()
{
    record("StopLoad");
    qz_stdptr<IJSApiCefFrame> f = mainFrame();
    if (f)
        stopLoad(this, f.get(), page);
}

// Moves through the history by step, ignoring a target outside it. With three entries and
// historyIndex 2, +1 gives 3 and returns, while -1 loads entry 1. The index is not changed here;
// the load kind tells startLoad the direction.
void FakeBrowser::goTo(int step)
{
    QString url;
    {
        std::lock_guard<std::mutex> l(page->mutex);
        const int target = page->historyIndex + step;
        if (target < 0 || target >= page->history.size())
            return;
        url = page->history.at(target);
    }
    qz_stdptr<IJSApiCefFrame> f = mainFrame();
    if (f)
        startLoad(this, f.get(), page, url, step < 0 ? LoadKind::Back : LoadKind::Forward);
}

void FakeBrowser::reload()
{
    QString url;
    {
        std::lock_guard<std::mutex> l(page->mutex);
        url = page->url;
    }
    qz_stdptr<IJSApiCefFrame> f = mainFrame();
    if (f && !url.isEmpty())
        startLoad(this, f.get(), page, url, LoadKind::Reload);
}

// Runs in stages: mark the page closed, move the references out under their locks, destroy the
// windows, cut the back pointers, update the record, release the references and finally leave the
// live list.
void FakeBrowser::teardown()
{
    qz_stdptr<IJSApiCefClient> client;
    qz_stdptr<IJSApiCefMessageRouterBrowserSideHandler> router;
    {
        std::lock_guard<std::mutex> l(page->mutex);
        // Test and set happen under one lock, so of several callers only the first goes on and
        // later calls do nothing.
        if (page->closed)
            return;
        page->closed = true;
        page->loading = false;
        ++page->loadSeq;
        // Moved into a local rather than cleared, so the final release can't run under
        // page->mutex. From here GetClient finds no client.
        client = std::move(page->client);
        router = std::move(page->router);
    }
    // An open context menu goes with its browser.
    contextMenuBrowserClosed(page->browserId);
    frameSourceClosed(page->browserId);
    qz_stdptr<FakeBrowserHost> oldHost;
    qz_stdptr<FakeFrame> oldFrame;
    qz_stdptr<IJSApiCefRequestContext> oldContext;
    qz_stdptr<IJSAPICefBrowseWindowMessageHandle> oldHandler;
    HWND window = nullptr, render = nullptr;
    {
        std::lock_guard<std::mutex> l(m);
        oldHost = std::move(host);
        oldFrame = std::move(frame);
        oldContext = std::move(context);
        oldHandler = std::move(windowMessageHandler);
        window = browserWindow;
        render = renderWindow;
        // Cleared in the same locked step that copies them, so window() answers null before the
        // windows are destroyed and no second caller gets the handles.
        browserWindow = nullptr;
        renderWindow = nullptr;
    }
    schemes.clear();
    // DestroyWindow also destroys child windows, so the render window goes first, while its handle
    // is still valid. It must run on the thread that created the windows, and it sends messages
    // synchronously, which is why no lock is held.
    if (render)
        ::DestroyWindow(render);
    if (window)
        ::DestroyWindow(window);
    // Someone may still hold the host or frame after this. Detaching makes them answer without a
    // browser instead of following a pointer to a deleted one.
    if (oldHost)
        oldHost->detach();
    if (oldFrame)
        oldFrame->detach();
    const int id = page->browserId;
    updateRecord(id, [](BrowserRecord &r) {
        r.closed = true;
        r.window = nullptr;
    });
    // References go last, outside every lock: releasing the client may run
    // the module's teardown.
    oldHandler.clear();
    oldContext.clear();
    oldFrame.clear();
    oldHost.clear();
    client.clear();
    // The list may hold the last other reference. Being declared before the lock, self is
    // destroyed after it, so the browser's destructor can't run with the controls mutex held.
    qz_stdptr<FakeBrowser> self(this);
    Controls &c = controls();
    std::unique_lock<std::mutex> lock(c.mutex);
    auto it = std::find_if(c.live.begin(), c.live.end(), [this](const auto &b) { return b.get() == this; });
    if (it != c.live.end()) {
        // Takes the reference out of its slot so that erase releases nothing; keep then lets go at
        // the end of the block, after the unlock.
        qz_stdptr<FakeBrowser> keep = std::move(*it);
        c.live.erase(it);
        lock.unlock();
    }
}

// The engine's close sequence, on thread 0.
void closeBrowser(qz_stdptr<FakeBrowser> browser, bool force)
{
    // The captured reference keeps the browser alive until the task runs. The closed test inside
    // makes a second queued close harmless.
    postToEngine(JSApiCef::TID_UI, [browser, force] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> l(browser->page->mutex);
            if (browser->page->closed)
                return;
            client = browser->page->client;
        }
        // Both start false, so a missing client or one that leaves them untouched lets the close
        // go on.
        bool first = false;
        bool second = false;
        if (client)
            client->DoClose(browser.get(), &first, &second);
        // Only an unforced close with second set and first clear is cancelled; with both set, or
        // with force, it goes on.
        if (!force && second && !first) {
            updateRecord(browser->page->browserId, [](BrowserRecord &r) { ++r.closeCancelled; });
            return;
        }
        // Told before teardown(), while the client can still reach the host, frame and context
        // through the browser.
        if (client)
            client->OnBeforeClose(browser.get());
        browser->teardown();
    });
}

} // namespace engine
} // namespace hostsim
