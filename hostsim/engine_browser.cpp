// Fake browsers of the simulated engine: creation, the objects of a
// browser, close, cookies, and the test controls of testing_browser.h.

#include "hostsim/engine_browser.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostsim/page_model.h"
#include "hostsim/testing_host.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace hostsim {
namespace engine {

class FakeBrowser;

namespace {

const std::wstring kTag = L"hostsim browser";

// --- switches and records --------------------------------------------------

struct Controls {
    QMutex mutex;
    bool extensions[4] = {true, true, true, true};
    bool failsLater = false;
    int32_t exceptionCode = 0;
    bool flushRefused = false;
    int nextBrowserId = 1;
    QVector<BrowserRecord> records;
    std::vector<qz_stdptr<FakeBrowser>> live;
};

Controls &controls()
{
    static Controls c;
    return c;
}

void updateRecord(int id, const std::function<void(BrowserRecord &)> &fn)
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    for (auto &r : c.records) {
        if (r.identifier == id) {
            fn(r);
            return;
        }
    }
}

std::atomic<int64_t> g_nextFrameId{1};

} // namespace

bool extensionAnswered(Extension which)
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    return c.extensions[int(which)];
}

bool postToEngine(int threadId, std::function<void()> fn, int64_t delayMs)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    auto *task = new FunctionTask(std::move(fn));
    const HRESULT hr = delayMs > 0 ? service->PostDelayedTask(threadId, task, delayMs)
                                   : service->PostTask(threadId, task);
    task->Release();
    return SUCCEEDED(hr);
}

void noteLoadUrl(int browserId, const QString &url)
{
    updateRecord(browserId, [&](BrowserRecord &r) {
        r.lastLoadedUrl = url;
        r.loadedUrls.push_back(url);
    });
}

void noteScript(int browserId, const QString &code)
{
    updateRecord(browserId, [&](BrowserRecord &r) { r.scripts.push_back(code); });
}

// ---------------------------------------------------------------------------
class FakeResponse final : public FakeWithHeaders<IJSApiCefResponse> {
public:
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    int32_t GetError() override { record("GetError"); QMutexLocker l(&m); return error; }
    void SetError(int32_t v) override { record("SetError", QString::number(v)); QMutexLocker l(&m); error = v; }
    int32_t GetStatus() override { record("GetStatus"); QMutexLocker l(&m); return status; }
    void SetStatus(int32_t v) override { record("SetStatus", QString::number(v)); QMutexLocker l(&m); status = v; }
    QString GetStatusText() override { record("GetStatusText"); QMutexLocker l(&m); return statusText; }
    void SetStatusText(const QString &v) override { record("SetStatusText", v); QMutexLocker l(&m); statusText = v; }
    QString GetMimeType() override { record("GetMimeType"); QMutexLocker l(&m); return mimeType; }
    void SetMimeType(const QString &v) override { record("SetMimeType", v); QMutexLocker l(&m); mimeType = v; }
    QString GetCharset() override { record("GetCharset"); QMutexLocker l(&m); return charset; }
    void SetCharset(const QString &v) override { record("SetCharset", v); QMutexLocker l(&m); charset = v; }
    QString GetURL() override { record("GetURL"); QMutexLocker l(&m); return url; }
    void SetURL(const QString &v) override { record("SetURL", v); QMutexLocker l(&m); url = v; }
    QString GetRemoteHost() override { record("GetRemoteHost"); QMutexLocker l(&m); return remoteHost; }
    uint16_t GetRemotePort() override { record("GetRemotePort"); QMutexLocker l(&m); return remotePort; }
    int32_t GetHttpCode() override { record("GetHttpCode"); QMutexLocker l(&m); return status; }
    int64_t GetResponseTime() override { record("GetResponseTime"); QMutexLocker l(&m); return responseTime; }

    // Engine side: where the response came from.
    void setRemote(const QString &host, uint16_t port, int64_t time)
    {
        QMutexLocker l(&m);
        remoteHost = host;
        remotePort = port;
        responseTime = time;
    }

private:
    int32_t error = 0;
    int32_t status = 0;
    QString statusText;
    QString mimeType;
    QString charset;
    QString url;
    QString remoteHost;
    uint16_t remotePort = 0;
    int64_t responseTime = 0;
};

IJSApiCefResponse *newResponse() { return new FakeResponse; }

void setResponseRemote(IJSApiCefResponse *response, const QString &host, uint16_t port, int64_t time)
{
    if (auto *fake = dynamic_cast<FakeResponse *>(response))
        fake->setRemote(host, port, time);
}

// ---------------------------------------------------------------------------
class FakeCookieManager final : public Fake<IJSApiCefCookieManager> {
public:
    void SetSupportedSchemes(const QStringList &schemes, bool, IJSApiCefCompletionCallback *callback) override
    {
        record("SetSupportedSchemes", schemes.join(QLatin1Char(',')));
        completeOnIo(callback);
    }
    bool VisitAllCookies(IJSApiCefCookieVisitor *visitor) override
    {
        record("VisitAllCookies");
        return visit(visitor, [](const JSApiCookie &) { return true; });
    }
    bool VisitUrlCookies(const QString &url, bool includeHttpOnly, IJSApiCefCookieVisitor *visitor) override
    {
        record("VisitUrlCookies", urlForRecord(url));
        const QUrl u(url);
        return visit(visitor, [u, includeHttpOnly](const JSApiCookie &c) {
            return matches(c, u) && (includeHttpOnly || !c.httponly);
        });
    }
    bool SetCookie(const QString &url, const JSApiCookie &cookie, IJSApiCefSetCookieCallback *callback) override
    {
        // The value is a secret of the page: names only.
        record("SetCookie", urlForRecord(url) + QLatin1Char(' ') + cookie.name);
        const QUrl u(url);
        if (!u.isValid() || u.host().isEmpty()) {
            answerSet(callback, false);
            return false;
        }
        store(u, cookie);
        answerSet(callback, true);
        return true;
    }
    bool DeleteCookies(const QString &url, const QString &name, IJSApiCefDeleteCookiesCallback *) override
    {
        // The delete callback's interface is not declared: it is never called.
        record("DeleteCookies", urlForRecord(url) + QLatin1Char(' ') + name);
        const QUrl u(url);
        QMutexLocker l(&m);
        cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                     [&](const JSApiCookie &c) {
                                         return (url.isEmpty() || matches(c, u)) && (name.isEmpty() || c.name == name);
                                     }),
                      cookies.end());
        return true;
    }
    bool FlushStore(IJSApiCefCompletionCallback *callback) override
    {
        record("FlushStore");
        {
            Controls &c = controls();
            QMutexLocker lock(&c.mutex);
            if (c.flushRefused)
                return false;
        }
        completeOnIo(callback);
        return true;
    }
    void SetHttpCookieEnabled(bool enabled) override
    {
        record("SetHttpCookieEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
        QMutexLocker l(&m);
        httpCookieEnabled = enabled;
    }

    void store(const QUrl &u, JSApiCookie cookie)
    {
        if (cookie.domain.isEmpty())
            cookie.domain = u.host();
        if (cookie.path.isEmpty())
            cookie.path = QStringLiteral("/");
        QMutexLocker l(&m);
        for (auto &c : cookies) {
            if (c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path) {
                c = cookie;
                return;
            }
        }
        cookies.push_back(cookie);
    }
    QVector<JSApiCookie> snapshot()
    {
        QMutexLocker l(&m);
        return cookies;
    }

private:
    static QString urlForRecord(const QString &url)
    {
        return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    }
    static bool matches(const JSApiCookie &c, const QUrl &u)
    {
        QString domain = c.domain;
        if (domain.startsWith(QLatin1Char('.')))
            domain = domain.mid(1);
        const QString host = u.host();
        const bool hostOk = host.compare(domain, Qt::CaseInsensitive) == 0
                            || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
        const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
        const bool secureOk = !c.secure || u.scheme() == QLatin1String("https");
        return hostOk && path.startsWith(c.path) && secureOk;
    }
    static void completeOnIo(IJSApiCefCompletionCallback *callback)
    {
        if (!callback)
            return;
        qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
        postToEngine(JSApiCef::TID_IO, [keep] { keep->OnComplete(); });
    }
    static void answerSet(IJSApiCefSetCookieCallback *callback, bool ok)
    {
        if (!callback)
            return;
        qz_stdptr<IJSApiCefSetCookieCallback> keep(callback);
        postToEngine(JSApiCef::TID_IO, [keep, ok] { keep->OnComplete(ok); });
    }
    bool visit(IJSApiCefCookieVisitor *visitor, std::function<bool(const JSApiCookie &)> filter)
    {
        if (!visitor)
            return false;
        qz_stdptr<IJSApiCefCookieVisitor> keep(visitor);
        qz_stdptr<FakeCookieManager> self(this);
        return postToEngine(JSApiCef::TID_IO, [keep, self, filter] {
            QVector<JSApiCookie> chosen;
            for (const auto &c : self->snapshot())
                if (filter(c))
                    chosen.push_back(c);
            for (int i = 0; i < chosen.size(); ++i) {
                bool remove = false;
                const HRESULT go = keep->Visit(chosen[i], i, chosen.size(), &remove);
                if (remove) {
                    QMutexLocker l(&self->m);
                    auto &all = self->cookies;
                    all.erase(std::remove_if(all.begin(), all.end(),
                                             [&](const JSApiCookie &c) {
                                                 return c.name == chosen[i].name && c.domain == chosen[i].domain
                                                        && c.path == chosen[i].path;
                                             }),
                              all.end());
                }
                if (go != 1)
                    break;
            }
        });
    }

    QMutex m;
    QVector<JSApiCookie> cookies;
    bool httpCookieEnabled = false;
};

// ---------------------------------------------------------------------------
class FakeRequestContext final
    : public FakeWithExt<IJSApiCefRequestContext, IJSApiCefRequestContextExt, Extension::RequestContext> {
public:
    explicit FakeRequestContext(const JSApiRequestContextSettings &s) : settings(s) {}

    bool IsSame(IJSApiCefRequestContext *other) override { record("IsSame"); return other == this; }
    bool IsSharingWith(IJSApiCefRequestContext *other) override { record("IsSharingWith"); return other == this; }
    bool IsGlobal() override { record("IsGlobal"); return false; }
    HRESULT GetHandler(IJSApiCefRequestContextHandler **out) override
    {
        record("GetHandler");
        if (out)
            *out = nullptr;
        return S_FALSE;
    }
    QString GetCachePath() override { record("GetCachePath"); return settings.cachePath; }
    HRESULT GetCookieManager(IJSApiCefCompletionCallback *callback, IJSApiCefCookieManager **out) override
    {
        record("GetCookieManager");
        if (!out)
            return E_POINTER;
        FakeCookieManager *manager = cookieManager();
        *out = manager;
        manager->AddRef();
        if (callback) {
            qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
            postToEngine(JSApiCef::TID_IO, [keep] { keep->OnComplete(); });
        }
        return S_OK;
    }
    bool RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                      IJSApiCefSchemeHandlerFactory *) override
    {
        record("RegisterSchemeHandlerFactory", domain.isEmpty() ? scheme : scheme + QLatin1Char('/') + domain);
        return true;
    }
    bool ClearSchemeHandlerFactories() override { record("ClearSchemeHandlerFactories"); return true; }
    void PurgePluginListCache(bool) override { record("PurgePluginListCache"); }
    bool HasPreference(const QString &name) override
    {
        record("HasPreference", name);
        QMutexLocker l(&m);
        return prefs.count(name) > 0;
    }
    HRESULT GetPreference(const QString &name, IJSApiCefValue **out) override
    {
        record("GetPreference", name);
        if (!out)
            return E_POINTER;
        *out = nullptr;
        qz_stdptr<IJSApiCefValue> value;
        {
            QMutexLocker l(&m);
            auto it = prefs.find(name);
            if (it == prefs.end())
                return S_FALSE;
            value = it->second;
        }
        return value->Copy(out);
    }
    HRESULT GetAllPreferences(bool, IJSApiCefDictionaryValue **out) override
    {
        record("GetAllPreferences");
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    bool CanSetPreference(const QString &name) override { record("CanSetPreference", name); return true; }
    bool SetPreference(const QString &name, IJSApiCefValue *value, QString &error) override
    {
        record("SetPreference", name);
        if (!value) {
            QMutexLocker l(&m);
            prefs.erase(name);
            return true;
        }
        // The context keeps a copy: later changes of the caller's value do
        // not reach it.
        qz_stdptr<IJSApiCefValue> copy;
        if (FAILED(value->Copy(copy.receive())) || !copy) {
            error = QStringLiteral("the value cannot be copied");
            return false;
        }
        QMutexLocker l(&m);
        prefs[name] = copy;
        return true;
    }
    void ClearCertificateExceptions(IJSApiCefCompletionCallback *) override { record("ClearCertificateExceptions"); }
    void ClearHttpAuthCredentials(IJSApiCefCompletionCallback *) override { record("ClearHttpAuthCredentials"); }
    void CloseAllConnections(IJSApiCefCompletionCallback *) override { record("CloseAllConnections"); }

    // IJSApiCefRequestContextExt
    void SetCustomHeaders(const QVariantMap &headers) override
    {
        record("SetCustomHeaders", QStringList(headers.keys()).join(QLatin1Char(',')));
    }
    void SetProxyConfig(const JSApiProxyConfig &config) override
    {
        // Credentials are never recorded.
        QStringList keys;
        for (const auto &s : config.settings)
            keys << s.first;
        record("SetProxyConfig", keys.join(QLatin1Char(',')));
    }
    void SetApiIntegrity(int32_t level) override { record("SetApiIntegrity", QString::number(level)); }
    void SetPopChildUseApiIntegrity(bool use) override
    {
        record("SetPopChildUseApiIntegrity", use ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void SetReliableProtocols(const QStringList &schemes) override
    {
        record("SetReliableProtocols", schemes.join(QLatin1Char(',')));
    }
    void SetExtraString(const QString &value) override { record("SetExtraString", value); }
    void SetInterceptNavigation(bool intercept) override
    {
        record("SetInterceptNavigation", intercept ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void SetSchemeHandlerFactories(const std::vector<JSApiSchemeHandlerEntry> &entries) override
    {
        QStringList names;
        for (const auto &e : entries)
            names << (e.domain.isEmpty() ? e.scheme : e.scheme + QLatin1Char('/') + e.domain);
        record("SetSchemeHandlerFactories", names.join(QLatin1Char(',')));
    }
    void SetLocalResourceManager(IJSApiLocalResourceManagerWrapper *manager) override
    {
        record("SetLocalResourceManager", manager ? QStringLiteral("set") : QStringLiteral("null"));
    }
    void SetPendingEntries(const JSApiPendingCookieList &entries) override
    {
        record("SetPendingEntries", QString::number(entries.size()));
        // The host sets the early cookies on the context's store.
        for (const auto &e : entries) {
            const QUrl u(QString::fromStdU16String(e.first));
            if (u.isValid() && !u.host().isEmpty())
                cookieManager()->store(u, e.second);
        }
    }
    void SetCefPerfBaseTime(int64_t baseTime) override { record("SetCefPerfBaseTime", QString::number(baseTime)); }

    FakeCookieManager *cookieManager()
    {
        QMutexLocker l(&m);
        if (!cookies)
            cookies.attach(new FakeCookieManager);
        return cookies.get();
    }

private:
    const JSApiRequestContextSettings settings;
    QMutex m;
    std::map<QString, qz_stdptr<IJSApiCefValue>> prefs;
    qz_stdptr<FakeCookieManager> cookies;
};

IJSApiCefRequestContext *newRequestContext(const JSApiRequestContextSettings &settings)
{
    return new FakeRequestContext(settings);
}

// ---------------------------------------------------------------------------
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
        QMutexLocker l(&page->mutex);
        return page->historyIndex > 0;
    }
    void GoBack() override { record("GoBack"); goTo(-1); }
    bool CanGoForward() override
    {
        record("CanGoForward");
        QMutexLocker l(&page->mutex);
        return page->historyIndex + 1 < page->history.size();
    }
    void GoForward() override { record("GoForward"); goTo(+1); }
    bool IsLoading() override
    {
        record("IsLoading");
        QMutexLocker l(&page->mutex);
        return page->loading;
    }
    void Reload() override { record("Reload"); reload(); }
    void ReloadIgnoreCache() override { record("ReloadIgnoreCache"); reload(); }
    void StopLoad() override;
    int32_t GetIdentifier() override { record("GetIdentifier"); return page->browserId; }
    bool IsSame(IJSApiCefBrowser *that) override { record("IsSame"); return that == this; }
    bool IsPopup() override { record("IsPopup"); return false; }
    bool HasDocument() override
    {
        record("HasDocument");
        QMutexLocker l(&page->mutex);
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
                       const QStringList &) override
    {
        record("AddNamedEntry", name);
        QMutexLocker l(&m);
        namedEntries[name] = true;
        return true;
    }
    bool RemoveNamedEntry(const QString &name) override
    {
        record("RemoveNamedEntry", name);
        QMutexLocker l(&m);
        return namedEntries.erase(name) > 0;
    }
    void ClearNamedEntries() override
    {
        record("ClearNamedEntries");
        QMutexLocker l(&m);
        namedEntries.clear();
    }

    // IJSApiCefBrowserExt
    void AddReliableProtocols(const QStringList &schemes) override
    {
        record("AddReliableProtocols", schemes.join(QLatin1Char(',')));
    }
    void HandleExtensionCommand(void *value) override
    {
        record("HandleExtensionCommand", QString::number(quintptr(value)));
    }
    void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *handler) override
    {
        record("SetWindowMessageHandler", handler ? QStringLiteral("set") : QStringLiteral("null"));
        qz_stdptr<IJSAPICefBrowseWindowMessageHandle> old;
        QMutexLocker l(&m);
        old = windowMessageHandler;  // released after the lock
        windowMessageHandler = handler;
    }
    void SetApiIntegrity(int32_t level) override { record("SetApiIntegrity", QString::number(level)); }

    // Engine side.
    const std::shared_ptr<PageState> page;
    void setWindows(HWND window, HWND render)
    {
        QMutexLocker l(&m);
        browserWindow = window;
        renderWindow = render;
    }
    HWND window()
    {
        QMutexLocker l(&m);
        return browserWindow;
    }
    qz_stdptr<IJSApiCefRequestContext> requestContext()
    {
        QMutexLocker l(&m);
        return context;
    }
    qz_stdptr<IJSApiCefFrame> mainFrame();
    // Closes the browser's windows and lets go of everything it holds; the
    // browser answers as closed from then on.
    void teardown();

private:
    void goTo(int step);
    void reload();

    QMutex m;
    qz_stdptr<FakeBrowserHost> host;
    qz_stdptr<FakeFrame> frame;
    qz_stdptr<IJSApiCefRequestContext> context;
    qz_stdptr<IJSAPICefBrowseWindowMessageHandle> windowMessageHandler;
    std::map<QString, bool> namedEntries;
    HWND browserWindow = nullptr;
    HWND renderWindow = nullptr;
};

// Host and frame point back at their browser until it is torn down (the
// browser list keeps the browser alive until then).
class OwnedByBrowser {
public:
    explicit OwnedByBrowser(FakeBrowser *browser) : m_owner(browser) {}
    void detach()
    {
        QMutexLocker l(&m_ownerMutex);
        m_owner = nullptr;
    }

protected:
    template <class Answer>
    qz_stdptr<Answer> owner()
    {
        QMutexLocker l(&m_ownerMutex);
        return qz_stdptr<Answer>(m_owner);
    }

private:
    QMutex m_ownerMutex;
    FakeBrowser *m_owner;
};

class FakeFrame final : public FakeWithExt<IJSApiCefFrame, IJSApiCefFrameExt, Extension::Frame>,
                        public OwnedByBrowser {
public:
    FakeFrame(FakeBrowser *browser, std::shared_ptr<PageState> p) : OwnedByBrowser(browser), page(std::move(p)) {}

    bool IsValid() override { record("IsValid"); return browser() != nullptr; }
    void Undo() override { record("Undo"); }
    void Redo() override { record("Redo"); }
    void Cut() override { record("Cut"); }
    void Copy() override { record("Copy"); }
    void Paste() override { record("Paste"); }
    void Delete() override { record("Delete"); }
    void SelectAll() override { record("SelectAll"); }
    void ViewSource() override { record("ViewSource"); }
    void GetSource(IJSApiCefStringVisitor *) override { record("GetSource"); }
    void GetText(IJSApiCefStringVisitor *) override { record("GetText"); }
    void LoadRequest(IJSApiCefRequest *request) override
    {
        const QString url = request ? request->GetURL() : QString();
        record("LoadRequest", url);
        load(url);
    }
    void LoadURL(const QString &url) override
    {
        record("LoadURL", url);
        load(url);
    }
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t) override
    {
        record("ExecuteJavaScript", scriptUrl);
        ran(code);
    }
    bool IsMain() override { record("IsMain"); return true; }
    bool IsFocused() override { record("IsFocused"); return true; }
    QString GetName() override { record("GetName"); return QString(); }
    int64_t GetIdentifier() override { record("GetIdentifier"); return identifier; }
    HRESULT GetParent(IJSApiCefFrame **out) override
    {
        record("GetParent");
        return handOut<IJSApiCefFrame>(nullptr, out);
    }
    QString GetURL() override
    {
        record("GetURL");
        QMutexLocker l(&page->mutex);
        return page->url;
    }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        record("GetBrowser");
        qz_stdptr<IJSApiCefBrowser> b = browser();
        return handOut(b.get(), out);
    }
    void SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *) override
    {
        record("SendProcessMessage", QString::number(targetProcess));
    }

    // IJSApiCefFrameExt
    void ExecuteJavaScriptEx(const QString &code, const QString &scriptUrl, int32_t) override
    {
        record("ExecuteJavaScriptEx", scriptUrl);
        ran(code);
    }

    const int64_t identifier = g_nextFrameId.fetch_add(1);

    qz_stdptr<IJSApiCefBrowser> browser() { return owner<IJSApiCefBrowser>(); }

private:
    void load(const QString &url)
    {
        qz_stdptr<IJSApiCefBrowser> b = browser();
        if (!b)
            return;  // closed: the engine ignores it
        startLoad(b.get(), this, page, url);
    }
    void ran(const QString &code)
    {
        qz_stdptr<IJSApiCefBrowser> b = browser();
        if (!b)
            return;
        noteScript(page->browserId, code);
        scriptRan(b.get(), page, code);
    }

    const std::shared_ptr<PageState> page;
};

void closeBrowser(qz_stdptr<FakeBrowser> browser, bool force);

class FakeBrowserHost final
    : public FakeWithExt<IJSApiCefBrowserHost, IJSApiCefBrowserHostExt, Extension::BrowserHost>,
      public OwnedByBrowser {
public:
    explicit FakeBrowserHost(FakeBrowser *browser) : OwnedByBrowser(browser) {}

    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        record("GetBrowser");
        qz_stdptr<FakeBrowser> b = browser();
        return handOut<IJSApiCefBrowser>(b.get(), out);
    }
    void CloseBrowser(bool forceClose) override
    {
        record("CloseBrowser", forceClose ? QStringLiteral("1") : QStringLiteral("0"));
        qz_stdptr<FakeBrowser> b = browser();
        if (b)
            closeBrowser(b, forceClose);
    }
    bool TryCloseBrowser() override
    {
        record("TryCloseBrowser");
        qz_stdptr<FakeBrowser> b = browser();
        if (!b)
            return true;
        closeBrowser(b, false);
        return false;
    }
    void SetFocus(bool focus) override { record("SetFocus", focus ? QStringLiteral("1") : QStringLiteral("0")); }
    WindowHandle GetWindowHandle() override
    {
        record("GetWindowHandle");
        qz_stdptr<FakeBrowser> b = browser();
        return b ? b->window() : nullptr;
    }
    WindowHandle GetOpenerWindowHandle() override { record("GetOpenerWindowHandle"); return nullptr; }
    bool HasView() override { record("HasView"); return GetWindowHandleQuiet() != nullptr; }
    HRESULT GetClient(IJSApiCefClient **out) override
    {
        record("GetClient");
        qz_stdptr<FakeBrowser> b = browser();
        qz_stdptr<IJSApiCefClient> client;
        if (b) {
            QMutexLocker l(&b->page->mutex);
            client = b->page->client;
        }
        return handOut(client.get(), out);
    }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override
    {
        record("GetRequestContext");
        qz_stdptr<FakeBrowser> b = browser();
        qz_stdptr<IJSApiCefRequestContext> context;
        if (b)
            context = b->requestContext();
        return handOut(context.get(), out);
    }
    double GetZoomLevel() override
    {
        record("GetZoomLevel");
        QMutexLocker l(&m);
        return zoom;
    }
    void SetZoomLevel(double level) override
    {
        record("SetZoomLevel", QString::number(level));
        QMutexLocker l(&m);
        zoom = level;
    }
    void RunFileDialog(int32_t mode, const QString &, const QString &, const QStringList &, int32_t,
                       IJSApiCefRunFileDialogCallback *) override
    {
        record("RunFileDialog", QString::number(mode));
    }
    void StartDownload(const QString &url) override { record("StartDownload", url); }
    void Print() override { record("Print"); }
    void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *) override
    {
        record("PrintToPDF", path);
    }
    void Find(int32_t, const QString &, bool, bool, bool) override { record("Find"); }
    void StopFinding(bool) override { record("StopFinding"); }
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t x,
                      int32_t y) override
    {
        record("ShowDevTools", QStringLiteral("%1,%2").arg(x).arg(y));
        QMutexLocker l(&m);
        devTools = true;
    }
    void CloseDevTools() override
    {
        record("CloseDevTools");
        QMutexLocker l(&m);
        devTools = false;
    }
    bool HasDevTools() override
    {
        record("HasDevTools");
        QMutexLocker l(&m);
        return devTools;
    }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override { record("GetNavigationEntries"); }
    void ReplaceMisspelling(const QString &) override { record("ReplaceMisspelling"); }
    void AddWordToDictionary(const QString &) override { record("AddWordToDictionary"); }
    bool IsWindowRenderingDisabled() override
    {
        record("IsWindowRenderingDisabled");
        return GetWindowHandleQuiet() == nullptr;
    }
    void WasResized() override { record("WasResized"); }
    void WasHidden(bool hidden) override { record("WasHidden", hidden ? QStringLiteral("1") : QStringLiteral("0")); }
    void NotifyScreenInfoChanged() override { record("NotifyScreenInfoChanged"); }
    void Invalidate(int32_t type) override { record("Invalidate", QString::number(type)); }
    void SendKeyEvent(const JSAPIKeyEvent &) override { record("SendKeyEvent"); }
    void SendMouseClickEvent(const JSApiMouseEvent &, int32_t type, bool, int32_t) override
    {
        record("SendMouseClickEvent", QString::number(type));
    }
    void SendMouseMoveEvent(const JSApiMouseEvent &, bool) override { record("SendMouseMoveEvent"); }
    void SendMouseWheelEvent(const JSApiMouseEvent &, int32_t, int32_t) override { record("SendMouseWheelEvent"); }
    void SendTouchEvent(const JSAPITouchEvent &) override { record("SendTouchEvent"); }
    void SendFocusEvent(bool setFocus) override
    {
        record("SendFocusEvent", setFocus ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void SendCaptureLostEvent() override { record("SendCaptureLostEvent"); }
    void NotifyMoveOrResizeStarted() override { record("NotifyMoveOrResizeStarted"); }
    int32_t GetWindowlessFrameRate() override
    {
        record("GetWindowlessFrameRate");
        QMutexLocker l(&m);
        return frameRate;
    }
    void SetWindowlessFrameRate(int32_t rate) override
    {
        record("SetWindowlessFrameRate", QString::number(rate));
        QMutexLocker l(&m);
        frameRate = rate;
    }
    void ImeSetComposition(const QString &, const JSAPIComposition &, const JSApiRange &, const JSApiRange &) override
    {
        record("ImeSetComposition");
    }
    void ImeCommitText(const QString &, const JSApiRange &, int32_t) override { record("ImeCommitText"); }
    void ImeFinishComposingText(bool) override { record("ImeFinishComposingText"); }
    void ImeCancelComposition() override { record("ImeCancelComposition"); }
    void DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t) override
    {
        record("DragTargetDragEnter");
    }
    void DragTargetDragOver(const JSApiMouseEvent &, int32_t) override { record("DragTargetDragOver"); }
    void DragTargetDragLeave() override { record("DragTargetDragLeave"); }
    void DragTargetDrop(const JSApiMouseEvent &) override { record("DragTargetDrop"); }
    void DragSourceEndedAt(int32_t, int32_t, int32_t) override { record("DragSourceEndedAt"); }
    void DragSourceSystemDragEnded() override { record("DragSourceSystemDragEnded"); }
    void SetAccessibilityState(int32_t) override { record("SetAccessibilityState"); }
    void SetWindowVisibility(bool visible) override
    {
        record("SetWindowVisibility", visible ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void SetBackgroundColor(uint32_t argb) override { record("SetBackgroundColor", QString::number(argb, 16)); }
    void SetPerfSample(const QString &sample) override { record("SetPerfSample", sample); }

    // IJSApiCefBrowserHostExt
    void SetDragDropEnabled(bool enabled) override
    {
        record("SetDragDropEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }

    qz_stdptr<FakeBrowser> browser() { return owner<FakeBrowser>(); }

private:
    HWND GetWindowHandleQuiet()
    {
        qz_stdptr<FakeBrowser> b = browser();
        return b ? b->window() : nullptr;
    }

    QMutex m;
    double zoom = 0.0;
    bool devTools = false;
    int32_t frameRate = 0;
};

// ---------------------------------------------------------------------------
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
    QMutexLocker l(&m);
    return handOut<IJSApiCefBrowserHost>(host.get(), out);
}

qz_stdptr<IJSApiCefFrame> FakeBrowser::mainFrame()
{
    QMutexLocker l(&m);
    return qz_stdptr<IJSApiCefFrame>(frame.get());
}

HRESULT FakeBrowser::GetMainFrame(IJSApiCefFrame **out)
{
    record("GetMainFrame");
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
    QMutexLocker l(&m);
    return handOut<IJSApiCefFrame>(frame && frame->identifier == identifier ? frame.get() : nullptr, out);
}

HRESULT FakeBrowser::GetFrameByName(const QString &name, IJSApiCefFrame **out)
{
    record("GetFrameByName", name);
    return handOut(name.isEmpty() ? mainFrame().get() : nullptr, out);
}

size_t FakeBrowser::GetFrameCount()
{
    record("GetFrameCount");
    QMutexLocker l(&m);
    return frame ? 1 : 0;
}

void FakeBrowser::GetFrameIdentifiers(std::vector<int64_t> &identifiers)
{
    record("GetFrameIdentifiers");
    QMutexLocker l(&m);
    identifiers.clear();
    if (frame)
        identifiers.push_back(frame->identifier);
}

void FakeBrowser::GetFrameNames(QStringList &names)
{
    record("GetFrameNames");
    QMutexLocker l(&m);
    names.clear();
    if (frame)
        names << QString();
}

void FakeBrowser::StopLoad()
{
    record("StopLoad");
    qz_stdptr<IJSApiCefFrame> f = mainFrame();
    if (f)
        stopLoad(this, f.get(), page);
}

void FakeBrowser::goTo(int step)
{
    QString url;
    {
        QMutexLocker l(&page->mutex);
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
        QMutexLocker l(&page->mutex);
        url = page->url;
    }
    qz_stdptr<IJSApiCefFrame> f = mainFrame();
    if (f && !url.isEmpty())
        startLoad(this, f.get(), page, url, LoadKind::Reload);
}

void FakeBrowser::teardown()
{
    qz_stdptr<IJSApiCefClient> client;
    {
        QMutexLocker l(&page->mutex);
        if (page->closed)
            return;
        page->closed = true;
        page->loading = false;
        ++page->loadSeq;
        client = std::move(page->client);
    }
    qz_stdptr<FakeBrowserHost> oldHost;
    qz_stdptr<FakeFrame> oldFrame;
    qz_stdptr<IJSApiCefRequestContext> oldContext;
    qz_stdptr<IJSAPICefBrowseWindowMessageHandle> oldHandler;
    HWND window = nullptr, render = nullptr;
    {
        QMutexLocker l(&m);
        oldHost = std::move(host);
        oldFrame = std::move(frame);
        oldContext = std::move(context);
        oldHandler = std::move(windowMessageHandler);
        window = browserWindow;
        render = renderWindow;
        browserWindow = nullptr;
        renderWindow = nullptr;
    }
    if (render)
        ::DestroyWindow(render);
    if (window)
        ::DestroyWindow(window);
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
    qz_stdptr<FakeBrowser> self(this);
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    auto it = std::find_if(c.live.begin(), c.live.end(), [this](const auto &b) { return b.get() == this; });
    if (it != c.live.end()) {
        qz_stdptr<FakeBrowser> keep = std::move(*it);
        c.live.erase(it);
        lock.unlock();
    }
}

// The engine's close sequence, on thread 0.
void closeBrowser(qz_stdptr<FakeBrowser> browser, bool force)
{
    postToEngine(JSApiCef::TID_UI, [browser, force] {
        qz_stdptr<IJSApiCefClient> client;
        {
            QMutexLocker l(&browser->page->mutex);
            if (browser->page->closed)
                return;
            client = browser->page->client;
        }
        bool first = false;
        bool second = false;
        if (client)
            client->DoClose(browser.get(), &first, &second);
        if (!force && second && !first) {
            updateRecord(browser->page->browserId, [](BrowserRecord &r) { ++r.closeCancelled; });
            return;
        }
        if (client)
            client->OnBeforeClose(browser.get());
        browser->teardown();
    });
}

// Creation, on thread 0: the window, then the report, then the start URL.
void reportCreated(qz_stdptr<FakeBrowser> browser, JSApiWindowInfo info, QString url, bool failLater,
                   int32_t exceptionCode)
{
    qz_stdptr<IJSApiCefClient> client;
    {
        QMutexLocker l(&browser->page->mutex);
        if (browser->page->closed)
            return;
        client = browser->page->client;
    }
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
        if (!style)
            style = info.parentWindow ? JSApiWindowInfo::kChildStyle : JSApiWindowInfo::kPopupStyle;
        const std::wstring name = info.windowName.toStdWString();
        HWND window = ::CreateWindowExW(info.exStyle, L"Chrome_WidgetWin_0", name.c_str(), style, info.x, info.y,
                                        info.width, info.height, info.parentWindow, nullptr, nullptr, nullptr);
        HWND render = nullptr;
        if (window) {
            render = ::CreateWindowExW(0, L"Chrome_RenderWidgetHostHWND", L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                       info.width, info.height, window, nullptr, nullptr, nullptr);
        } else {
            VxLoggerLite::writeError(kTag, QStringLiteral("browser %1: no window (error %2)")
                                               .arg(browser->page->browserId)
                                               .arg(::GetLastError())
                                               .toStdWString());
        }
        browser->setWindows(window, render);
        updateRecord(browser->page->browserId, [window](BrowserRecord &r) { r.window = window; });
    }
    updateRecord(browser->page->browserId, [](BrowserRecord &r) { r.reported = true; });
    if (client)
        client->OnAfterCreated(browser.get());
    if (!url.isEmpty()) {
        qz_stdptr<IJSApiCefFrame> frame = browser->mainFrame();
        if (frame)
            startLoad(browser.get(), frame.get(), browser->page, url);
    }
}

int32_t createBrowser(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client, const QString &url,
                      const JSApiBrowserSettings &, IJSApiCefRequestContext *requestContext)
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
    if (!context)
        context.attach(newRequestContext(JSApiRequestContextSettings()));

    Controls &c = controls();
    int id = 0;
    bool failLater = false;
    int32_t exceptionCode = 0;
    qz_stdptr<FakeBrowser> browser;
    {
        QMutexLocker lock(&c.mutex);
        id = c.nextBrowserId++;
        failLater = c.failsLater;
        exceptionCode = c.exceptionCode;
        browser.attach(new FakeBrowser(id, client, context.get()));
        c.live.push_back(browser);
        BrowserRecord r;
        r.browser = browser.get();
        r.identifier = id;
        r.client = client;
        r.parent = windowInfo.parentWindow;
        r.windowName = windowInfo.windowName;
        r.startUrl = url;
        c.records.push_back(r);
    }
    const JSApiWindowInfo info = windowInfo;
    if (!postToEngine(JSApiCef::TID_UI,
                      [browser, info, url, failLater, exceptionCode] {
                          reportCreated(browser, info, url, failLater, exceptionCode);
                      })) {
        browser->teardown();
        return E_FAIL;
    }
    return S_OK;
}

void releaseBrowsersAtStop()
{
    std::vector<qz_stdptr<FakeBrowser>> live;
    {
        Controls &c = controls();
        QMutexLocker lock(&c.mutex);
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
    QMutexLocker lock(&c.mutex);
    c.extensions[int(which)] = answered;
}

void setCreateBrowserFailsLater(bool fails, int32_t exceptionCode)
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    c.failsLater = fails;
    c.exceptionCode = exceptionCode;
}

QVector<BrowserRecord> createdBrowsers()
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    return c.records;
}

BrowserRecord browserRecord(int identifier)
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    for (const auto &r : c.records)
        if (r.identifier == identifier)
            return r;
    return BrowserRecord();
}

void clearBrowserRecords()
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    c.records.erase(std::remove_if(c.records.begin(), c.records.end(), [](const BrowserRecord &r) { return r.closed; }),
                    c.records.end());
}

int liveBrowsers()
{
    Controls &c = controls();
    QMutexLocker lock(&c.mutex);
    return int(c.live.size());
}

QVector<JSApiCookie> storedCookies(IUnknown *object)
{
    if (!object)
        return {};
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
    QMutexLocker lock(&c.mutex);
    c.flushRefused = refused;
}

void resetPageModel();

void resetBrowserControls()
{
    {
        Controls &c = controls();
        QMutexLocker lock(&c.mutex);
        for (bool &e : c.extensions)
            e = true;
        c.failsLater = false;
        c.exceptionCode = 0;
        c.flushRefused = false;
    }
    resetPageModel();
}

} // namespace hostsim
