/*
 * Models a browser with a single main frame, answering queries from a shared page state and from
 * members of its own. Calls through the interface are recorded first; navigation then goes through
 * goTo() or reload() to the loader, which works on the same page state. Page data is guarded by
 * the page's mutex and the browser's members by m, and the two are not held together here. Closing
 * runs through closeBrowser(), which asks the client and then calls teardown(); after that the
 * host and frame, built on OwnedByBrowser, find no owner.
 */
#pragma once
// The engine's fake browser: history, frames, named entries and the host
// extension; its host and main frame point back at it until it is torn down.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostsim/engine_browser.h"
#include "hostsim/resource_engine.h"
#include "hostsim/engine_objects.h"
#include "hostsim/page_model.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hostsim {
namespace engine {

class FakeBrowserHost;
class FakeFrame;

class FakeBrowser final : public FakeWithExt<IJSApiCefBrowser, IJSApiCefBrowserExt, Extension::Browser> {
public:
    FakeBrowser(int id, IJSApiCefClient *client, IJSApiCefRequestContext *context);
    ~FakeBrowser() override;

    // IJSApiCefBrowser
    HRESULT GetHost(IJSApiCefBrowserHost **out) override;
    bool CanGoBack() override
    {
        record("CanGoBack");
        std::lock_guard<std::mutex> l(page->mutex);
        // Index 0 is the oldest entry, so there is something to go back to only from 1 upwards.
        return page->historyIndex > 0;
    }
    void GoBack() override { record("GoBack"); goTo(-1); }
    bool CanGoForward() override
    {
        record("CanGoForward");
        std::lock_guard<std::mutex> l(page->mutex);
        // The same upper limit goTo(+1) applies: index 0 of one entry gives 1 < 1, false; index 0
        // of two gives true.
        return page->historyIndex + 1 < page->history.size();
    }
    void GoForward() override { record("GoForward"); goTo(+1); }
    bool IsLoading() override
    {
        record("IsLoading");
        std::lock_guard<std::mutex> l(page->mutex);
        return page->loading;
    }
    void Reload() override { record("Reload"); reload(); }
    // Differs from Reload only in the name recorded; both load the current URL again.
    void ReloadIgnoreCache() override { record("ReloadIgnoreCache"); reload(); }
    void StopLoad() override;
    int32_t GetIdentifier() override { record("GetIdentifier"); return page->browserId; }
    bool IsSame(IJSApiCefBrowser *that) override { record("IsSame"); return that == this; }
    bool IsPopup() override { record("IsPopup"); return false; }
    bool HasDocument() override
    {
        record("HasDocument");
        std::lock_guard<std::mutex> l(page->mutex);
        // An empty URL stands for a page with nothing loaded, the same test that makes reload() do
        // nothing.
        return !page->url.isEmpty();
    }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override;
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override;
    HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) override;
    HRESULT GetFrameByName(const QString &name, IJSApiCefFrame **out) override;
    size_t GetFrameCount() override;
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override;
    void GetFrameNames(QStringList &names) override;
    bool AddNamedEntry(const QString &name, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override;
    bool RemoveNamedEntry(const QString &name) override;
    void ClearNamedEntries() override;

    // IJSApiCefBrowserExt
    void AddReliableProtocols(const QStringList &schemes) override
    {
        record("AddReliableProtocols", schemes.join(QLatin1Char(',')));
    }
    void HandleExtensionCommand(void *value) override
    {
        // Only the pointer's numeric value is logged; it is not dereferenced, so it may be
        // anything.
        record("HandleExtensionCommand", QString::number(quintptr(value)));
    }
    void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *handler) override
    {
        record("SetWindowMessageHandler", handler ? QStringLiteral("set") : QStringLiteral("null"));
        // Must stay declared above the guard: locals are destroyed in reverse order, so the old
        // handler is released once m is free and may call back into the browser.
        qz_stdptr<IJSAPICefBrowseWindowMessageHandle> old;
        std::lock_guard<std::mutex> l(m);
        old = windowMessageHandler;  // released after the lock
        windowMessageHandler = handler;
    }
    void SetApiIntegrity(int32_t level) override { record("SetApiIntegrity", QString::number(level)); }
    void LoadURLInFrame(const QString &url, int64_t frameId) override;
    void SetPopupPolicy(bool allowPopups, bool openAsClonedWebView) override
    {
        record("SetPopupPolicy", QStringLiteral("%1, %2").arg(int(allowPopups)).arg(int(openAsClonedWebView)));
    }
    bool RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                      IJSApiResourceHandlerFactory *factory) override;

    // Scheme factories registered on the live browser.
    SchemeRegistry schemes;

    // Engine side.
    const std::shared_ptr<PageState> page;
    // Hands both windows over to the browser, which destroys them in teardown(). Set under one
    // lock so that a reader can't see one without the other.
    void setWindows(HWND window, HWND render)
    {
        std::lock_guard<std::mutex> l(m);
        browserWindow = window;
        renderWindow = render;
    }
    HWND window()
    {
        std::lock_guard<std::mutex> l(m);
        return browserWindow;
    }
    // Returns a counted copy, so the context outlives a teardown() that happens while the caller
    // uses it; null afterwards.
    qz_stdptr<IJSApiCefRequestContext> requestContext()
    {
        std::lock_guard<std::mutex> l(m);
        return context;
    }
    qz_stdptr<IJSApiCefFrame> mainFrame();
    // Closes the browser's windows and lets go of everything it holds; the
    // browser answers as closed from then on.
    void teardown();

private:
    void goTo(int step);
    void reload();
    // Call with m held; it does not lock by itself.
    void publishNamedEntries();

    // Guards the members below. Not recursive, so mainFrame(), window() and requestContext() must
    // not be called while holding it.
    std::mutex m;
    qz_stdptr<FakeBrowserHost> host;
    qz_stdptr<FakeFrame> frame;
    qz_stdptr<IJSApiCefRequestContext> context;
    qz_stdptr<IJSAPICefBrowseWindowMessageHandle> windowMessageHandler;
    QStringList namedEntries;  // m; published to the browser record under m
    HWND browserWindow = nullptr;
    HWND renderWindow = nullptr;
};

// Host and frame point back at their browser until it is torn down (the
// browser list keeps the browser alive until then).
class OwnedByBrowser {
public:
    // The pointer is deliberately uncounted: the browser holds references to its host and frame,
    // and counted ones back would form a cycle that keeps the three alive.
    explicit OwnedByBrowser(FakeBrowser *browser) : m_owner(browser) {}
    // Waits for an owner() call in progress, so after it returns no new reference can be made from
    // the raw pointer.
    void detach()
    {
        std::lock_guard<std::mutex> l(m_ownerMutex);
        m_owner = nullptr;
    }

protected:
    // Turns the raw pointer into a counted reference under the lock. As teardown() has to pass
    // detach() first, the browser can't go away in between. Null after detaching, so callers must
    // test the result.
    template <class Answer>
    qz_stdptr<Answer> owner()
    {
        std::lock_guard<std::mutex> l(m_ownerMutex);
        return qz_stdptr<Answer>(m_owner);
    }

private:
    std::mutex m_ownerMutex;
    FakeBrowser *m_owner;
};

// The engine's close sequence, on thread 0.
void closeBrowser(qz_stdptr<FakeBrowser> browser, bool force);

} // namespace engine
} // namespace hostsim
