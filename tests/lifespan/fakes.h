/*
 * Stands in for a browser engine by linking four fakes in a chain: browser, host, request context,
 * cookie manager. Code under test walks the chain with GetHost, GetRequestContext and
 * GetCookieManager, which hand out the next link through giveRef. Calls a test may want to check
 * are written to the shared call log with their arguments, so tests look them up by exact text.
 * BrowserSet builds and joins one such chain, and its unlink is meant to be called before the set
 * goes.
 */
#pragma once
// Small engine objects for the life-span tests: a browser with a host, a
// request context and a cookie manager behind it.

#include "hostsim/testing_engine.h"
#include "objectmodel/vcomobject.h"
#include "tests/lifespan/fake_bases.h"

#include <QString>

#include <atomic>
#include <functional>

namespace lifespantest {

// Hands out the linked object, with a reference for the caller.
template <class T, class Out>
HRESULT giveRef(const vbase::qz_comptr<T> &object, Out **out)
{
    if (!out)
        return E_POINTER;
    *out = object.get();
    // An unset link gives a null pointer and still S_OK, so callers must test the pointer as well
    // as the result.
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

class FakeCookieManager : public CookieManagerBase {
public:
    void SetHttpCookieEnabled(bool enabled) override
    {
        // The flag is logged as 1 or 0, so switching cookies off reads
        // "cookies.SetHttpCookieEnabled(0)".
        note(QStringLiteral("cookies.SetHttpCookieEnabled(%1)").arg(enabled ? 1 : 0));
    }
};

class FakeRequestContext : public RequestContextBase {
public:
    vbase::qz_comptr<IJSApiCefCookieManager> manager;
    HRESULT GetCookieManager(IJSApiCefCompletionCallback *, IJSApiCefCookieManager **out) override
    {
        note(QStringLiteral("context.GetCookieManager"));
        // The completion callback is ignored and never called; the manager is ready at once.
        return giveRef(manager, out);
    }
};

class FakeHost : public BrowserHostBase {
public:
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    void CloseBrowser(bool force) override
    {
        note(QStringLiteral("host.CloseBrowser(%1)").arg(force ? 1 : 0));
    }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override { return giveRef(context, out); }
};

class FakeBrowser : public BrowserBase {
public:
    int32_t id = 1;
    // Atomic, so a test may set it on one thread while the engine thread reads it.
    std::atomic<bool> loading{false};
    vbase::qz_comptr<IJSApiCefBrowserHost> host;

    HRESULT GetHost(IJSApiCefBrowserHost **out) override { return giveRef(host, out); }
    bool IsLoading() override { return loading.load(); }
    void StopLoad() override
    {
        note(QStringLiteral("browser%1.StopLoad").arg(id));
        // IsLoading answers false from here on, so a caller that checks it first stops the load
        // just once.
        loading = false;
    }
    int32_t GetIdentifier() override { return id; }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override
    {
        // Succeeds without a frame, and unlike giveRef accepts a null out pointer.
        if (out)
            *out = nullptr;
        return S_OK;
    }
    bool AddNamedEntry(const QString &name, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override
    {
        // Only the identifier and name are logged: browser 7 given "a" writes
        // "browser7.AddNamedEntry(a)".
        note(QStringLiteral("browser%1.AddNamedEntry(%2)").arg(id).arg(name));
        return true;
    }
};

// A browser that answers the host's browser extension and keeps the
// registered window-message handler, as the engine does.
class FakeBrowserWithExt : public FakeBrowser, public IJSApiCefBrowserExt {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefBrowser>,
                                               vbase::InterfaceEntry<IJSApiCefBrowserExt>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefBrowser>>;
    vbase::qz_comptr<IJSAPICefBrowseWindowMessageHandle> messageHandler;

    void AddReliableProtocols(const QStringList &) override {}
    void HandleExtensionCommand(void *) override {}
    void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *handler) override
    {
        note(QStringLiteral("browser%1.SetWindowMessageHandler").arg(id));
        messageHandler = handler;
    }
    void SetApiIntegrity(int32_t) override {}
};

template <class T>
vbase::qz_comptr<T> makeFake()
{
    vbase::qz_comptr<T> p;
    // attach takes the pointer over without adding a reference, so this relies on CreateInstance
    // handing one over.
    p.attach(vbase::VComObject<T>::CreateInstance());
    return p;
}

// A browser with a host, a request context and a cookie manager.
struct BrowserSet {
    vbase::qz_comptr<FakeBrowser> browser;
    vbase::qz_comptr<FakeHost> host;
    vbase::qz_comptr<FakeRequestContext> context;
    vbase::qz_comptr<FakeCookieManager> cookies;

    explicit BrowserSet(int32_t id)
        : browser(makeFake<FakeBrowser>()), host(makeFake<FakeHost>()),
          context(makeFake<FakeRequestContext>()), cookies(makeFake<FakeCookieManager>())
    {
        browser->id = id;
        browser->host = host.get();
        host->context = context.get();
        context->manager = cookies.get();
    }
    // Breaks the links so that each object can go.
    void unlink()
    {
        browser->host.clear();
        host->context.clear();
        context->manager.clear();
    }
    // Borrowed pointer with no reference added; the set must outlive its use.
    IJSApiCefBrowser *get() const { return browser.get(); }
};

} // namespace lifespantest
