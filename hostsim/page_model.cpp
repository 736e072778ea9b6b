// The engine's callback sequence of a main-frame load: before-browse and
// the loading state on thread 0, the resource request on thread 5, the
// commit or the error on thread 0.

#include "hostsim/page_model.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/resource_engine.h"
#include "hostsim/fake_download.h"
#include "hostsim/testing_browser.h"
#include "platform/bounded_records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QMap>
#include <QUrl>

#include <chrono>
#include <future>
#include <vector>

namespace hostsim {
namespace engine {

namespace {

// Followed per load. After the tenth, a page that redirects again is no longer followed and is
// committed like an ordinary one.
constexpr int kMaxRedirects = 10;
constexpr int kErrAborted = -3;
constexpr int kErrUnknownUrlScheme = -302;
// The status passed to OnResourceLoadComplete: 1 when the error code is 0, otherwise 4.
constexpr int kStatusSuccess = 1;
constexpr int kStatusFailed = 4;
// The client's answers to OnBeforeResourceLoad: 1 goes on at once, 2 waits for the callback, and
// other values abort a main-frame load.
constexpr int kContinue = 1;
constexpr int kContinueAsync = 2;

// Scripts and records shared by the test's thread and the engine's threads, all under the one
// mutex. Client callbacks are made without holding it, as they may lead back to functions that
// lock it.
struct Model {
    std::mutex mutex;
    QMap<QString, ScriptedPage> pages;
    ResourceHandlerReader reader;
    QVector<LoadRecord> loads;
    QVector<ProtocolExecutionRecord> protocolExecutions;
};

Model &model()
{
    static Model m;
    return m;
}

ScriptedPage pageFor(const QString &url)
{
    Model &m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    // A URL without a script gets a default page, so callers need no check for a missing one.
    return m.pages.value(url, ScriptedPage());
}

// One load in flight.
struct Load {
    qz_stdptr<IJSApiCefBrowser> browser;
    qz_stdptr<IJSApiCefFrame> frame;
    std::shared_ptr<PageState> page;
    // The page's loadSeq at the time this load started. Once the two differ, a newer load or a
    // stop has taken over.
    uint64_t seq = 0;
    QString url;
    // Decides at commit how the history changes.
    LoadKind kind = LoadKind::New;
    int redirects = 0;
    qz_stdptr<IJSApiCefRequest> request;
    JSApiHeaderMap headers;  // extra headers of the main request
    NavigationOrigin origin;
    // Read again for each URL of a redirect chain, so at commit it belongs to the last one.
    ScriptedPage script;
    // Filled in along the way and stored by finish. A load that was replaced or stopped does not
    // get there and leaves no record.
    LoadRecord record;
};
using LoadPtr = std::shared_ptr<Load>;

// The client while this load still counts (browser open, no newer load).
qz_stdptr<IJSApiCefClient> clientOf(const LoadPtr &load)
{
    // Each posted step asks again instead of holding on to the first client, so closing the
    // browser between two steps ends the chain quietly.
    std::lock_guard<std::mutex> lock(load->page->mutex);
    // If this load has number 1 and another start raises loadSeq to 2, the next step of this one
    // gets null and returns.
    if (load->page->closed || load->page->loadSeq != load->seq)
        return nullptr;
    return load->page->client;
}

// The caller holds the page's mutex. With three entries, index 1 allows both directions and index
// 2 only back; an empty history at index -1 allows neither.
void navState(PageState &page, bool &back, bool &forward)
{
    back = page.historyIndex > 0;
    forward = page.historyIndex + 1 < page.history.size();
}

void keepRecord(const LoadRecord &record)
{
    Model &m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.loads.push_back(record);
    records::keepNewest(m.loads);
}

// Last step of every load that still counts: loading stops.
void finish(const LoadPtr &load, IJSApiCefClient *client)
{
    bool back = false, forward = false;
    {
        // Released before the client is called, because a client that asks the browser for its
        // state may need the same mutex.
        std::lock_guard<std::mutex> lock(load->page->mutex);
        load->page->loading = false;
        load->page->loadingUrl.clear();
        navState(*load->page, back, forward);
    }
    // Stored before the last callback, so a test that waits for loading to stop finds the record.
    keepRecord(load->record);
    client->OnLoadingStateChange(load->browser.get(), false, back, forward);
}

// Reports the abort and then ends the loading. Both are skipped when the load no longer counts,
// since whatever replaced it makes its own callbacks.
void finishAborted(const LoadPtr &load)
{
    qz_stdptr<IJSApiCefClient> client = clientOf(load);
    if (!client)
        return;
    load->record.cancelled = true;
    load->record.errorCode = kErrAborted;
    client->OnLoadError(load->browser.get(), load->frame.get(), kErrAborted, QStringLiteral("ERR_ABORTED"), load->url);
    finish(load, client.get());
}

// Ends a load on thread 0, either with an error or by making the URL the current page. The page
// state is written first and the client told afterwards.
void commit(const LoadPtr &load)
{
    qz_stdptr<IJSApiCefClient> client = clientOf(load);
    if (!client)
        return;
    IJSApiCefBrowser *browser = load->browser.get();
    IJSApiCefFrame *frame = load->frame.get();
    const LoadRecord &r = load->record;
    // A failed load leaves the page's URL, title, body and history as they were.
    if (r.errorCode != 0) {
        const QString text = load->script.errorText.isEmpty() ? QStringLiteral("ERR_FAILED") : load->script.errorText;
        client->OnLoadError(browser, frame, r.errorCode, text, load->url);
        finish(load, client.get());
        return;
    }
    const QString title = load->script.title.isEmpty() ? load->url : load->script.title;
    {
        std::lock_guard<std::mutex> lock(load->page->mutex);
        PageState &p = *load->page;
        p.url = load->url;
        p.title = title;
        // What a resource handler served wins over the script, even if its body is empty.
        p.body = r.resourceHandler ? r.served.body : load->script.body;
        p.mimeType = r.resourceHandler ? r.served.mimeType : load->script.mimeType;
        switch (load->kind) {
        case LoadKind::New:
            // A new page drops the forward entries. With A, B, C at index 0, loading D removes B
            // and C and leaves A, D at index 1.
            while (p.history.size() > p.historyIndex + 1)
                p.history.removeLast();
            p.history.push_back(load->url);
            p.historyIndex = p.history.size() - 1;
            break;
        case LoadKind::Reload:
            // The entry is overwritten because a redirect may have changed the URL. Before the
            // first commit there is no entry to replace.
            if (p.historyIndex >= 0)
                p.history[p.historyIndex] = load->url;
            break;
        case LoadKind::Back:
            // Moves the index and leaves the entries alone; at index 0 it stays at 0.
            p.historyIndex = std::max(0, p.historyIndex - 1);
            break;
        case LoadKind::Forward:
            // Stops at the last entry: with three entries and index 2, the smaller of 2 and 3 is
            // 2.
            p.historyIndex = std::min(int(p.history.size()) - 1, p.historyIndex + 1);
            break;
        }
    }
    // Called after the state is in place, so a client that asks the browser from these callbacks
    // already gets the new URL and title.
    client->OnLoadStart(browser, frame, 0);
    client->OnAddressChange(browser, frame, load->url);
    client->OnTitleChange(browser, title);
    if (!load->script.faviconUrls.isEmpty()) {
        const std::vector<QString> icons(load->script.faviconUrls.begin(), load->script.faviconUrls.end());
        client->OnFaviconURLChange(browser, icons);
    }
    client->OnLoadEnd(browser, frame, r.httpStatus);
    finish(load, client.get());
}

// Declared early because the calls form a circle: navigate leads through requestResource and serve
// to respond, which returns here on a redirect.
void navigate(const LoadPtr &load, bool isRedirect);

void noteProtocolExecution(const QString &url, bool allowOs)
{
    Model &m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.protocolExecutions.push_back({url, allowOs, currentEngineThread()});
    records::keepNewest(m.protocolExecutions);
}

// Schemes the engine loads itself, and those the client serves.
bool isLoadableScheme(const QString &url)
{
    static const QStringList known = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("file"),  QStringLiteral("data"),
        QStringLiteral("about"), QStringLiteral("blob"),   QStringLiteral("chrome"), QStringLiteral("chrome-error"),
        QStringLiteral("qrc"),   QStringLiteral("ws"),     QStringLiteral("wss"),   QStringLiteral("javascript"),
    };
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return true;  // not a URL with a scheme; the page load decides
    // Lower-cased because schemes are case-insensitive: HTTP counts as http.
    const QString scheme = url.left(colon).toLower();
    if (known.contains(scheme))
        return true;
    Model &m = model();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.pages.contains(url);  // a scripted page counts as served
}

// The engine's callback for a resource request the client continues later.
class RequestCallback final : public Fake<IJSApiCefRequestCallback> {
public:
    // A synchronous callback runs go on the caller's thread while the engine
    // waits; otherwise go is posted to thread 5.
    explicit RequestCallback(std::function<void(bool)> go, bool synchronous = false)
        : m_go(std::move(go)), m_synchronous(synchronous)
    {
    }
    // Continue(false) has the same effect as Cancel; the two differ only in the recorded call.
    void Continue(bool allow) override
    {
        record("Continue", allow ? QStringLiteral("1") : QStringLiteral("0"));
        fire(allow);
    }
    void Cancel() override
    {
        record("Cancel");
        fire(false);
    }
    // The answer came synchronously: later calls do nothing.
    void disarm()
    {
        // Takes the same lock as fire, so an answer either gets the function before this point or
        // finds none.
        std::lock_guard<std::mutex> l(m_mutex);
        m_go = nullptr;
    }

private:
    // The first answer takes the function out under the lock, so a second Continue or Cancel finds
    // nothing. It is run or posted after the lock is released, so code that reaches this callback
    // again does not block on it.
    void fire(bool allow)
    {
        std::function<void(bool)> go;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            go = std::move(m_go);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            m_go = nullptr;
        }
        if (go && m_synchronous)
            go(allow);
        else if (go)
            postToEngine(JSApiCef::TID_IO, [go, allow] { go(allow); });
    }

    std::mutex m_mutex;
    std::function<void(bool)> m_go;
    const bool m_synchronous;
};

// Thread 5: what the resource handler (or the network) answered.
void respond(const LoadPtr &load, IJSApiCefClient *client, IJSApiCefResourceRequestHandler *handler,
             bool fromHandler, const ServedResource &served)
{
    IJSApiCefBrowser *browser = load->browser.get();
    IJSApiCefFrame *frame = load->frame.get();
    IJSApiCefRequest *request = load->request.get();

    LoadRecord &r = load->record;
    const ScriptedPage &script = load->script;
    qz_stdptr<IJSApiCefResponse> response;
    response.attach(newResponse());
    // Starts from the scripted page; both values are replaced below when a resource handler served
    // the content.
    QString mime = script.mimeType;
    int64_t length = script.body.size();
    if (fromHandler) {
        r.resourceHandler = true;
        r.served = served;
        // A failed request has no HTTP status and reports 0.
        r.httpStatus = served.errorCode ? 0 : served.httpStatus;
        r.errorCode = served.errorCode;
        mime = served.mimeType;
        // A length of 0 counts as not stated, and the body's size is used.
        length = served.length ? served.length : served.body.size();
        // Content from a handler came over no connection, hence the empty address and port 0.
        setResponseRemote(response.get(), QString(), 0, QDateTime::currentMSecsSinceEpoch());
    } else {
        r.httpStatus = script.errorCode ? 0 : script.httpStatus;
        r.errorCode = script.errorCode;
        const QUrl u(load->url);
        const uint16_t port = uint16_t(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
        setResponseRemote(response.get(), QStringLiteral("127.0.0.1"), port, QDateTime::currentMSecsSinceEpoch());
    }
    response->SetURL(load->url);
    response->SetStatus(r.httpStatus);
    response->SetError(r.errorCode);
    response->SetMimeType(mime);

    // An attachment is no page: the engine downloads it and the load ends.
    if (!fromHandler && r.errorCode == 0 && isAttachment(script.contentDisposition)) {
        // The download goes its own way from here. The navigation itself ends as aborted, with
        // error -3 in its record, and the current page stays.
        startDownload(browser, load->page, load->url, script.contentDisposition);
        LoadPtr keep = load;
        postToEngine(JSApiCef::TID_UI, [keep] { finishAborted(keep); });
        return;
    }
    // A server redirect goes back to before-browse with the new URL.
    if (!fromHandler && r.errorCode == 0 && !script.redirectTo.isEmpty() && load->redirects < kMaxRedirects) {
        QString newUrl = script.redirectTo;
        if (handler)
            handler->OnResourceRedirect(browser, frame, request, response.get(), newUrl);
        // The same load goes on under the new URL, keeping its number, kind and headers. A
        // redirect from A to B therefore adds one history entry, B.
        load->url = newUrl;
        ++load->redirects;
        noteLoadUrl(load->page->browserId, newUrl);
        LoadPtr keep = load;
        // Posted because before-browse belongs to thread 0, while this runs on thread 5.
        postToEngine(JSApiCef::TID_UI, [keep] { navigate(keep, true); });
        return;
    }
    // A failed request skips the response callback and reports only its completion.
    if (handler && r.errorCode == 0) {
        bool redirectOrRetry = false;
        handler->OnResourceResponse(browser, frame, request, response.get(), &redirectOrRetry);
    }
    const int status = r.errorCode ? kStatusFailed : kStatusSuccess;
    // Completion goes to one receiver: the request handler if there is one, otherwise the client.
    if (handler)
        handler->OnResourceLoadComplete(browser, frame, request, response.get(), status, length);
    else
        client->OnResourceLoadComplete(browser, frame, request, response.get(), status, length);
    // The copy keeps the load alive until the posted step has run.
    LoadPtr keep = load;
    postToEngine(JSApiCef::TID_UI, [keep] { commit(keep); });
}

// Thread 5, after the request handler let the request go on.
void serve(const LoadPtr &load, IJSApiCefClient *client, IJSApiCefResourceRequestHandler *handler)
{
    IJSApiCefBrowser *browser = load->browser.get();
    IJSApiCefFrame *frame = load->frame.get();
    IJSApiCefRequest *request = load->request.get();

    // The request handler is asked in place of the client, not in addition to it. Only when that
    // yields nothing is a scheme handler looked up.
    IJSApiCefResourceHandler *resource = nullptr;
    if (handler)
        handler->GetResourceHandler(browser, frame, request, &resource);
    else
        client->GetResourceHandler(browser, frame, request, &resource);
    qz_stdptr<IJSApiCefResourceHandler> resourceRef;
    // attach takes over the reference that came with the returned handler, so each way out of this
    // function releases it.
    resourceRef.attach(resource);
    if (!resourceRef)
        resourceRef = schemeHandlerFor(browser, frame, request);
    // Nobody serves a scheme the engine cannot load: it goes to the
    // protocol-execution question and fails as unknown.
    if (!resourceRef && !isLoadableScheme(load->url)) {
        // The client takes the question itself when it gave no request handler.
        qz_stdptr<IJSApiCefResourceRequestHandler> asked(handler);
        if (!asked)
            asked = qz_stdptr<IJSApiCefResourceRequestHandler>(client);
        bool allowOs = true;
        if (asked)
            asked->OnProtocolExecution(browser, frame, request, &allowOs);
        // The answer is only recorded. The load fails with -302 whether or not the client allows
        // it.
        noteProtocolExecution(load->url, allowOs);
        load->record.errorCode = kErrUnknownUrlScheme;
        // Replaces the scripted error text, which commit would otherwise report for this error.
        load->script.errorText = QStringLiteral("ERR_UNKNOWN_URL_SCHEME");
        LoadPtr keep = load;
        postToEngine(JSApiCef::TID_UI, [keep] { commit(keep); });
        return;
    }
    if (!resourceRef) {
        // The scripted page plays the network here; with false as the fourth argument, the empty
        // resource is not read.
        respond(load, client, handler, false, ServedResource());
        return;
    }
    ResourceHandlerReader reader;
    {
        Model &m = model();
        std::lock_guard<std::mutex> lock(m.mutex);
        // Copied so that it can be called without the lock: it comes from the test and may call
        // functions here that lock the model.
        reader = m.reader;
    }
    if (reader) {
        ServedResource served;
        // A reader that fails without naming an error would otherwise pass as a success.
        if (!reader(resourceRef.get(), request, served) && served.errorCode == 0)
            served.errorCode = -2;  // the engine's ERR_FAILED
        respond(load, client, handler, true, served);
        return;
    }
    LoadPtr keep = load;
    // The completion may run after this function has returned, so it needs references of its own;
    // the raw pointers are only borrowed from the caller.
    qz_stdptr<IJSApiCefResourceRequestHandler> h(handler);
    qz_stdptr<IJSApiCefRequest> requestRef(request);
    driveResourceHandler(resourceRef, requestRef, [keep, h](const ServedResource &served) {
        // Asked again because the load may have been replaced or the browser closed while the
        // handler was working.
        qz_stdptr<IJSApiCefClient> c = clientOf(keep);
        if (c)
            respond(keep, c.get(), h.get(), true, served);
    });
}

// Thread 5: the main resource.
void requestResource(const LoadPtr &load)
{
    qz_stdptr<IJSApiCefClient> client = clientOf(load);
    if (!client)
        return;
    // Read for the present URL, so after a redirect from A to B both the script and the record are
    // B's.
    load->script = pageFor(load->url);
    load->record.url = load->url;
    IJSApiCefBrowser *browser = load->browser.get();
    IJSApiCefFrame *frame = load->frame.get();
    bool disableDefault = false;
    qz_stdptr<IJSApiCefResourceRequestHandler> handler;
    // The first flag is true for the main resource; fetchOnIoThread passes false for a
    // sub-resource.
    client->GetResourceRequestHandler(browser, frame, load->request.get(), true, false, QString(), &disableDefault,
                                      handler.receive());
    // Without a request handler there is no before-load question, and the client itself is asked
    // for the resource.
    if (!handler) {
        serve(load, client.get(), nullptr);
        return;
    }
    LoadPtr keep = load;
    qz_stdptr<IJSApiCefResourceRequestHandler> h = handler;
    qz_stdptr<RequestCallback> callback;
    // The client may answer much later and from another thread, so the function holds counted
    // pointers and checks the load again. The callback posts it to thread 5, where serve belongs.
    callback.attach(new RequestCallback([keep, h](bool allow) {
        qz_stdptr<IJSApiCefClient> c = clientOf(keep);
        if (!c)
            return;
        if (allow)
            serve(keep, c.get(), h.get());
        else
            postToEngine(JSApiCef::TID_UI, [keep] { finishAborted(keep); });
    }));
    // Preset, so a handler that does not touch the answer lets the request go on.
    int32_t answer = kContinue;
    handler->OnBeforeResourceLoad(browser, frame, load->request.get(), callback.get(), &answer);
    if (answer == kContinueAsync)
        return;  // the callback goes on
    // The decision has been given directly; a Continue arriving later would serve the same load a
    // second time.
    callback->disarm();
    if (answer == kContinue)
        serve(load, client.get(), handler.get());
    else
        postToEngine(JSApiCef::TID_UI, [keep] { finishAborted(keep); });
}

// Thread 0: before-browse for the load's URL.
void navigate(const LoadPtr &load, bool isRedirect)
{
    qz_stdptr<IJSApiCefClient> client = clientOf(load);
    if (!client)
        return;
    // Each hop of a redirect gets a fresh request carrying the load's extra headers.
    load->request.attach(newRequest());
    load->request->SetURL(load->url);
    load->request->SetMethod(QStringLiteral("GET"));
    if (!load->headers.empty())
        load->request->SetHeaderMap(load->headers);
    setRequestTypes(load->request.get(), load->origin.transitionType, load->origin.resourceType);
    {
        std::lock_guard<std::mutex> lock(load->page->mutex);
        // Kept up to date on redirects too, since stopLoad reports this URL as the aborted one.
        load->page->loadingUrl = load->url;
    }
    bool cancel = false;
    const HRESULT hr = client->OnBeforeBrowse(load->browser.get(), load->frame.get(), load->request.get(),
                                              load->origin.userGesture, isRedirect, &cancel);
    if (cancel || hr == S_FALSE) {
        // requestResource, which normally sets this, is not reached. The record has to name the
        // refused URL, which after a redirect is not the first one.
        load->record.url = load->url;
        finishAborted(load);
        return;
    }
    // A certificate the engine does not accept: the client may let the
    // request go on; otherwise it is aborted.
    const ScriptedPage certificate = pageFor(load->url);
    // Runs on every hop, so a redirect to a page with a certificate error raises the question as
    // well.
    if (certificate.certError != 0) {
        bool handled = false;
        bool goOn = false;
        qz_stdptr<IJSApiCefSSLInfo> ssl;
        ssl.attach(newSslInfo(certificate));
        qz_stdptr<RequestCallback> answer;
        // Synchronous, so that a Continue made inside OnCertificateError has set goOn before it is
        // checked below.
        answer.attach(new RequestCallback([&goOn](bool allow) { goOn = allow; }, true));
        client->OnCertificateError(load->browser.get(), certificate.certError, load->url,
                                   certificate.withSslInfo ? ssl.get() : nullptr, answer.get(), &handled);
        // The callback refers to a local variable. A client that keeps it and answers after this
        // function has ended must find it empty.
        answer->disarm();
        // Going on takes both: the client says it handled the error, and it has already answered
        // with Continue(true).
        if (!handled || !goOn) {
            load->record.url = load->url;
            finishAborted(load);
            return;
        }
    }
    LoadPtr keep = load;
    // The scripted delay lies between before-browse and the resource request. A stop or a newer
    // load in that gap makes requestResource find no client.
    const int delay = pageFor(load->url).delayMs;
    if (!postToEngine(JSApiCef::TID_IO, [keep] { requestResource(keep); }, delay))
        return;
}

} // namespace

ScriptedPage scriptedPageFor(const QString &url) { return pageFor(url); }

// Fills in the load on the caller's thread and posts the rest to thread 0. The sequence number is
// taken there, so the order in which the posted loads run decides which one is the newest.
void startLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const std::shared_ptr<PageState> &page,
               const QString &url, LoadKind kind, const JSApiHeaderMap &headers, const NavigationOrigin &origin)
{
    auto load = std::make_shared<Load>();
    load->headers = headers;
    load->origin = origin;
    for (const auto &header : headers)
        load->record.requestHeaders.push_back({header.first, header.second});
    load->browser = browser;
    load->frame = frame;
    load->page = page;
    load->url = url;
    load->kind = kind;
    load->record.browserId = page->browserId;
    load->record.url = url;
    postToEngine(JSApiCef::TID_UI, [load] {
        bool back = false, forward = false;
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> lock(load->page->mutex);
            if (load->page->closed)
                return;
            load->seq = ++load->page->loadSeq;  // a load in flight is dropped
            load->page->loading = true;
            load->page->loadingUrl = load->url;
            client = load->page->client;
            // Read under the same lock as the new number, so the callback below describes the
            // state this load started from.
            navState(*load->page, back, forward);
        }
        noteLoadUrl(load->page->browserId, load->url);
        // With no client only this callback is skipped; navigate checks again and ends the load.
        if (client)
            client->OnLoadingStateChange(load->browser.get(), true, back, forward);
        navigate(load, false);
    });
}

void stopLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const std::shared_ptr<PageState> &page)
{
    // Counted copies, since the caller's pointers may be gone when the posted step runs.
    qz_stdptr<IJSApiCefBrowser> b(browser);
    qz_stdptr<IJSApiCefFrame> f(frame);
    std::shared_ptr<PageState> p = page;
    postToEngine(JSApiCef::TID_UI, [b, f, p] {
        qz_stdptr<IJSApiCefClient> client;
        QString url;
        bool back = false, forward = false;
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            // Stopping a page that is not loading makes no callbacks.
            if (p->closed || !p->loading)
                return;
            // Makes the stopped load's remaining steps find no client. They report nothing, so the
            // two closing callbacks are made here, and no load record is kept.
            ++p->loadSeq;
            p->loading = false;
            // Saved before it is cleared, because the error callback below has to name it.
            url = p->loadingUrl;
            p->loadingUrl.clear();
            client = p->client;
            navState(*p, back, forward);
        }
        if (!client)
            return;
        client->OnLoadError(b.get(), f.get(), kErrAborted, QStringLiteral("ERR_ABORTED"), url);
        client->OnLoadingStateChange(b.get(), false, back, forward);
    });
}

// Runs no script. It looks for the page's trigger text in the code and, if found, sends the
// scripted console message to the client.
void scriptRan(IJSApiCefBrowser *browser, const std::shared_ptr<PageState> &page, const QString &code)
{
    QString url;
    {
        std::lock_guard<std::mutex> lock(page->mutex);
        // The committed page counts, not one that is still loading.
        url = page->url;
    }
    const ScriptedPage script = pageFor(url);
    // An empty trigger has to be ruled out first, because every string contains the empty one.
    if (script.consoleTrigger.isEmpty() || !code.contains(script.consoleTrigger))
        return;
    qz_stdptr<IJSApiCefBrowser> b(browser);
    std::shared_ptr<PageState> p = page;
    const QString message = script.consoleMessage;
    postToEngine(JSApiCef::TID_UI, [b, p, message, url] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            // Checked on thread 0, as the browser may have closed since the step was posted.
            if (p->closed)
                return;
            client = p->client;
        }
        bool handled = false;
        if (client)
            client->OnConsoleMessage(b.get(), 1, message, url, 1, &handled);
    });
}

// Thread 5: one sub-resource request of a browser, as the engine runs it.
void fetchOnIoThread(const qz_stdptr<FakeBrowser> &browser, const qz_stdptr<IJSApiCefClient> &client,
                     const QString &url, int resourceType,
                     const std::shared_ptr<std::promise<ServedResource>> &result)
{
    qz_stdptr<IJSApiCefRequest> request;
    request.attach(newRequest(resourceType));
    request->SetURL(url);
    request->SetMethod(QStringLiteral("GET"));
    const qz_stdptr<IJSApiCefFrame> frame = browser->mainFrame();
    bool disableDefault = false;
    qz_stdptr<IJSApiCefResourceRequestHandler> handler;
    client->GetResourceRequestHandler(browser.get(), frame.get(), request.get(), false, false, QString(),
                                      &disableDefault, handler.receive());
    if (handler) {
        int32_t answer = kContinue;
        handler->OnBeforeResourceLoad(browser.get(), frame.get(), request.get(), nullptr, &answer);
    }
    // The same order as for a main resource: request handler or client first, then the scheme
    // handlers.
    IJSApiCefResourceHandler *resource = nullptr;
    if (handler)
        handler->GetResourceHandler(browser.get(), frame.get(), request.get(), &resource);
    else
        client->GetResourceHandler(browser.get(), frame.get(), request.get(), &resource);
    qz_stdptr<IJSApiCefResourceHandler> resourceRef;
    resourceRef.attach(resource);
    if (!resourceRef)
        resourceRef = schemeHandlerFor(browser.get(), frame.get(), request.get());
    // Captures by value because a resource handler may finish after this function has returned. It
    // must run once only: a second set_value throws, and until the first one fetchResource keeps
    // waiting.
    auto complete = [browser, client, handler, frame, request, url, result](const ServedResource &served) {
        qz_stdptr<IJSApiCefResponse> response;
        response.attach(newResponse());
        response->SetURL(url);
        response->SetStatus(served.errorCode ? 0 : served.httpStatus);
        response->SetError(served.errorCode);
        response->SetMimeType(served.mimeType);
        JSApiHeaderMap headers;
        for (const auto &h : served.headers)
            headers.emplace(h.first, h.second);
        response->SetHeaderMap(headers);
        setResponseRemote(response.get(), QString(), 0, QDateTime::currentMSecsSinceEpoch());
        const int status = served.errorCode ? kStatusFailed : kStatusSuccess;
        if (handler)
            handler->OnResourceLoadComplete(browser.get(), frame.get(), request.get(), response.get(), status,
                                            served.length);
        else
            client->OnResourceLoadComplete(browser.get(), frame.get(), request.get(), response.get(), status,
                                           served.length);
        // Set last, so the completion callback has been made by the time fetchResource returns.
        result->set_value(served);
    };
    if (!resourceRef) {
        // The network answers as a scripted page of that URL would.
        const ScriptedPage script = pageFor(url);
        // Only the status and the error code come from the script; the other fields, the body
        // among them, keep their defaults.
        ServedResource served;
        served.httpStatus = script.httpStatus;
        served.errorCode = script.errorCode;
        complete(served);
        return;
    }
    driveResourceHandler(resourceRef, request, complete);
}

} // namespace engine

// Blocks until the request is complete. It must not be called on thread 5, where it would wait for
// work that this same thread has to run.
ServedResource fetchResource(int browserId, const QString &url, int resourceType)
{
    using namespace engine;
    qz_stdptr<FakeBrowser> browser;
    {
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (const auto &b : c.live) {
            if (b && b->page->browserId == browserId)
                browser = b;
        }
    }
    ServedResource none;
    // Returned when no request was made: no such browser, one that is closed or has no client, or
    // a post that failed.
    none.errorCode = -1;
    if (!browser)
        return none;
    qz_stdptr<IJSApiCefClient> client;
    {
        std::lock_guard<std::mutex> lock(browser->page->mutex);
        if (!browser->page->closed)
            client = browser->page->client;
    }
    if (!client)
        return none;
    // Shared, because the posted step and the completion both need the promise, which cannot be
    // copied.
    auto result = std::make_shared<std::promise<ServedResource>>();
    std::future<ServedResource> answer = result->get_future();
    if (!postToEngine(JSApiCef::TID_IO, [browser, client, url, resourceType, result] {
            fetchOnIoThread(browser, client, url, resourceType, result);
        }))
        return none;
    // The request may wait for the Qt thread (a blocking notification), so
    // a caller on it keeps its events going.
    const bool onQtThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    // On the Qt thread the wait is 1 ms, so events are handled between short waits; another thread
    // has nothing to do meanwhile and wakes every 50 ms.
    while (answer.wait_for(std::chrono::milliseconds(onQtThread ? 1 : 50)) != std::future_status::ready) {
        if (onQtThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return answer.get();
}

// Replaces an earlier script for exactly the same URL string. A load reads its script at several
// steps, so a change made while one is running can affect the later steps.
void scriptPage(const QString &url, const ScriptedPage &page)
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.pages.insert(url, page);
}

void clearScriptedPages()
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.pages.clear();
}

void setResourceHandlerReader(ResourceHandlerReader reader)
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    // An empty reader hands resource handlers back to driveResourceHandler.
    m.reader = std::move(reader);
}

QVector<LoadRecord> loadRecords()
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Copied under the lock, so the engine's threads can go on adding records while the caller
    // reads.
    return records::ownCopy(m.loads);
}

void clearLoadRecords()
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.loads.clear();
}

QVector<ProtocolExecutionRecord> protocolExecutions()
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    return records::ownCopy(m.protocolExecutions);
}

// Returns scripts, reader and records to their empty state. Open browsers keep their page and
// history, and a running load goes on with default scripts.
void resetPageModel()
{
    engine::Model &m = engine::model();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.protocolExecutions.clear();
    m.pages.clear();
    m.reader = nullptr;
    m.loads.clear();
    // This call and the next run with the model's mutex held, so neither may come to use a
    // function here that locks it.
    setEngineSchemeRoad(false);
    setEngineResponseHeaders({});
}

} // namespace hostsim
