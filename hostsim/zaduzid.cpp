/*
 * Plays the host's script core, application service, web-view trace and browser creation for the
 * program, with one mutex-guarded state behind them. The functions in zaduzid hand out pointers to
 * objects that live inside that state; their methods record the call and answer from what the
 * hostsim controls have set. Functions supplied by a test run outside the lock, and replaced
 * contexts and handlers are released outside it, because either may call back in here. A browser
 * creation is recorded first and then, unless a test has set a failure code, passed to the
 * simulated engine.
 */
#include "hostapi/zaduzid.h"
#include "hostapi/jsapicef_service.h"
#include "base/qz_comptr.h"
#include "hostsim/engine_browser.h"
#include "hostsim/engine_objects.h"
#include "hostsim/host_owned.h"
#include "hostsim/locked.h"
#include "hostsim/resource_engine.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"
#include "hostapi/load_url_trace.h"

#include <QMap>

#include <memory>
#include <mutex>

namespace {

using hostsim::HostOwned;
using hostsim::putOrRemove;
using hostsim::storeLocked;
using hostsim::withLock;

// Keeps only the address as a number: a test can compare identities, but the record holds no
// reference, so the object may be gone by the time the record is read.
QVariant ptrArg(const void *p) { return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(p)); }

// Lives as a member of HostState rather than being made for each caller. Its methods record the
// call before they check arguments, so refused calls show up in lumJsCoreCalls() too. They lock
// the state themselves and must not be called with the lock held.
class FakeLumJsCore final : public HostOwned<ILUMJSCore> {
public:
    IVJSBrowserContext *GetBrowserContext(int id) override;
    HRESULT GetApiRootInfo(ApiRootInfo &info, int reserved) override;
    void HandleJSQuery(QObject *jsObject, IJSApiCefCallback *callback, const QString &request) override;
    bool IsGlobalCacheEnabled() override;
    HRESULT CreateResourceRequestHandler(IJSApiCefResourceRequestHandlerChain **out) override;
    HRESULT HandleFileResource(IJSApiFileResourceHandler *handler, IJSApiCefResourceHandler **out) override;
    HRESULT HandleDataResource(IJSApiDataResourceHandler *handler, IJSApiCefResourceHandler **out) override;
    bool IsCefLoaded() override;
    bool IsColdBoot() override;
};

// A browser context of the script core, with the request context it
// shares (if any).
class FakeBrowserContext final : public hostsim::engine::Fake<IVJSBrowserContext> {
public:
    // The context pointer may be null: a browser context without a request context is a valid
    // case.
    FakeBrowserContext(int id, IJSApiCefRequestContext *context) : m_id(id), m_context(context) {}
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override
    {
        // This is the base class's record, so calls on a context do not appear in
        // lumJsCoreCalls().
        record("GetRequestContext");
        return hostsim::engine::handOut(m_context.get(), out);
    }
    bool IsPopupAllowed() override;
    void SetLoadTrace(VCefLoadUrlTraceRecord &trace) override;

private:
    // Also the key into HostState::popupAllowed. The permission is looked up at each call and can
    // therefore change after the context has been made.
    const int m_id;
    const vbase::qz_comptr<IJSApiCefRequestContext> m_context;
};

// One object serves all trace names. A recorded call does not tell which name it was reached by;
// the names asked for are kept in a list of their own.
class FakeWebviewTrace final : public HostOwned<IVJSWebviewTrace> {
public:
    void ReportEvent(const QString &event, const QVariantMap &data) override;
    void ReportStageEvent(const QString &event, const QString &stage, const QVariantMap &data) override;
    void EndEvent(const QString &event, const QString &stage) override;
    void QueryEvent(const QString &event, const QString &traceId, const QVariantMap &data,
                    QVariantMap &answer) override;
    void ReportPerf(const QString &event, const QVariantMap &data) override;
};

// The host application's service: two request handlers a test sets.
class FakeOrvAppService final : public IVJSOrvAppService {
public:
    HRESULT GetResourceRequestHandler(IJSApiCefResourceRequestHandler **out) override { return handler(0, out); }
    HRESULT GetExtraResourceRequestHandler(IJSApiCefResourceRequestHandler **out) override
    {
        return handler(1, out);
    }

private:
    // Does the work of both getters; which is 0 or 1, the index into appServiceHandlers. A handler
    // that is found carries a reference for the caller.
    HRESULT handler(int which, IJSApiCefResourceRequestHandler **out);
};

// The mutex guards the switches and records below. The objects handed out from here lock it again
// inside their methods, so code holding the lock must not call them. As the state is static, their
// addresses stay the same for the life of the process.
struct HostState {
    std::mutex mutex;

    FakeOrvAppService appService;

    FakeLumJsCore core;
    bool corePresent = true;
    // Kept apart from corePresent: after DestroyLUMJSCore the core is refused even though
    // corePresent is still true, until setLumJsCorePresent(true).
    bool coreDestroyed = false;
    bool globalCache = false;
    bool cefLoaded = true;
    bool coldBoot = false;
    // What GetBrowserContext looks up. The pointers hold no reference, so a context set by a test
    // has to outlive its entry; one made by addBrowserContext is kept alive by the same id in
    // ownContexts. The two maps must change together under one lock.
    QMap<int, IVJSBrowserContext *> contexts;
    QMap<int, vbase::qz_comptr<IVJSBrowserContext>> ownContexts;  // made by addBrowserContext
    std::function<void(ApiRootInfo &)> rootFiller;
    std::function<void()> loadTraceHook;
    std::function<IJSApiCefResourceRequestHandlerChain *()> chainMaker;
    bool appServicePresent = false;
    vbase::qz_comptr<IJSApiCefResourceRequestHandler> appServiceHandlers[2];
    QVector<hostsim::HostCall> coreCalls;
    int destroyCount = 0;

    QVector<hostsim::CreateBrowserCall> createCalls;
    // 0 lets a creation go on to the simulated engine; another value is returned to the caller
    // instead.
    int32_t createResult = 0;

    FakeWebviewTrace trace;
    bool tracePresent = true;
    QVector<hostsim::TraceCall> traceCalls;
    QStringList traceNames;
    QVariantMap traceAnswer;

    // A bit mask; isSupported wants each bit it is asked about to be set here.
    uint64_t features = 0;
    QVector<uint64_t> featureQueries;

    int osVersion = 0x100;
    int osVersionQueries = 0;

    // Only ids a test has set are here; for others pop-ups are allowed.
    QMap<int, bool> popupAllowed;
    QVector<hostsim::HandedLoadTrace> handedTraces;
};

HostState &host()
{
    static HostState s;
    return s;
}

// The record is built before the lock is taken, with the engine thread of the calling code, so a
// test can check which thread a call came on.
void recordCore(const QString &op, QVariantList args = {})
{
    hostsim::HostCall call{op, std::move(args), hostsim::currentEngineThread()};
    withLock(host(), [&](HostState &h) {
        h.coreCalls.push_back(std::move(call));
        records::keepNewest(h.coreCalls);
    });
}

HRESULT FakeOrvAppService::handler(int which, IJSApiCefResourceRequestHandler **out)
{
    recordCore(which == 0 ? QStringLiteral("AppService.GetResourceRequestHandler")
                          : QStringLiteral("AppService.GetExtraResourceRequestHandler"));
    if (!out)
        return E_POINTER;
    // This local reference keeps the handler alive until the caller's own has been added;
    // setOrvAppService on another thread could otherwise release it in between.
    const vbase::qz_comptr<IJSApiCefResourceRequestHandler> given =
        withLock(host(), [&](HostState &h) { return h.appServiceHandlers[which]; });
    *out = given.get();
    if (*out)
        (*out)->AddRef();
    // A service that is present but has no handler set therefore fails with a null result.
    return *out ? S_OK : E_FAIL;
}

void recordTrace(hostsim::TraceCall call)
{
    withLock(host(), [&](HostState &h) { h.traceCalls.push_back(std::move(call));
        records::keepNewest(h.traceCalls);
    });
}

bool FakeBrowserContext::IsPopupAllowed()
{
    record("IsPopupAllowed");
    return withLock(host(), [&](HostState &h) { return h.popupAllowed.value(m_id, true); });
}

// Copies the fields one by one, because the record belongs to the caller and may change after this
// call. The address is stored as well, so that a test can tell whether two calls passed the same
// record.
void FakeBrowserContext::SetLoadTrace(VCefLoadUrlTraceRecord &trace)
{
    record("SetLoadTrace");
    hostsim::HandedLoadTrace seen;
    seen.contextId = m_id;
    seen.record = reinterpret_cast<quintptr>(&trace);
    seen.browserId = trace.ids.browserId;
    seen.cefBrowserId = trace.ids.cefBrowserId;
    seen.loadStartTime = trace.loadStartTime;
    seen.loadedTime = trace.loadedTime;
    seen.loadingWith = trace.loadingWith;
    seen.loadedWith = trace.loadedWith;
    seen.beforeLoadUrl = trace.beforeLoadUrl;
    seen.loadedUrl = trace.loadedUrl;
    seen.httpCode = trace.httpCode;
    seen.reported = trace.reported;
    seen.thread = hostsim::currentEngineThread();
    withLock(host(), [&](HostState &h) {
        h.handedTraces.push_back(std::move(seen));
        records::keepNewest(h.handedTraces);
    });
    // Runs after the entry is stored and the lock released, so the hook already finds this call in
    // handedLoadTraces() and may use the other controls.
    const std::function<void()> hook = withLock(host(), [](HostState &h) { return h.loadTraceHook; });
    if (hook)
        hook();
}

// An unknown id gives null. No reference is added, so the pointer is good only while the context's
// owner keeps it.
IVJSBrowserContext *FakeLumJsCore::GetBrowserContext(int id)
{
    recordCore(QStringLiteral("GetBrowserContext"), {id});
    return withLock(host(), [&](HostState &h) { return h.contexts.value(id, nullptr); });
}

// Succeeds even without a filler and then leaves info as the caller passed it.
HRESULT FakeLumJsCore::GetApiRootInfo(ApiRootInfo &info, int reserved)
{
    recordCore(QStringLiteral("GetApiRootInfo"), {reserved});
    const auto filler = withLock(host(), [](HostState &h) { return h.rootFiller; });
    // Called without the lock: a filler may use other controls.
    if (filler)
        filler(info);
    return S_OK;
}

// Only records: the callback gets no answer from here, and no reference to it is kept.
void FakeLumJsCore::HandleJSQuery(QObject *jsObject, IJSApiCefCallback *callback, const QString &request)
{
    recordCore(QStringLiteral("HandleJSQuery"), {ptrArg(jsObject), ptrArg(callback), request});
}

bool FakeLumJsCore::IsGlobalCacheEnabled()
{
    recordCore(QStringLiteral("IsGlobalCacheEnabled"));
    return withLock(host(), [](HostState &h) { return h.globalCache; });
}

HRESULT FakeLumJsCore::CreateResourceRequestHandler(IJSApiCefResourceRequestHandlerChain **out)
{
    recordCore(QStringLiteral("CreateResourceRequestHandler"));
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The maker is copied out and run without the lock. What it returns goes to the caller with no
    // reference added here, so the maker has to supply the caller's reference. No maker, or a null
    // from it, means E_FAIL.
    const auto maker = withLock(host(), [](HostState &h) { return h.chainMaker; });
    if (maker)
        *out = maker();
    return *out ? S_OK : E_FAIL;
}

// The call is recorded before the arguments are checked, and a null handler appears in the record
// as address 0.
HRESULT FakeLumJsCore::HandleFileResource(IJSApiFileResourceHandler *handler, IJSApiCefResourceHandler **out)
{
    recordCore(QStringLiteral("HandleFileResource"), {ptrArg(handler)});
    if (!out || !handler)
        return E_INVALIDARG;
    *out = hostsim::engine::newFileResourceHandler(handler);
    return S_OK;
}

HRESULT FakeLumJsCore::HandleDataResource(IJSApiDataResourceHandler *handler, IJSApiCefResourceHandler **out)
{
    recordCore(QStringLiteral("HandleDataResource"), {ptrArg(handler)});
    if (!out || !handler)
        return E_INVALIDARG;
    *out = hostsim::engine::newDataResourceHandler(handler);
    return S_OK;
}

bool FakeLumJsCore::IsCefLoaded()
{
    recordCore(QStringLiteral("IsCefLoaded"));
    return withLock(host(), [](HostState &h) { return h.cefLoaded; });
}

bool FakeLumJsCore::IsColdBoot()
{
    recordCore(QStringLiteral("IsColdBoot"));
    return withLock(host(), [](HostState &h) { return h.coldBoot; });
}

void FakeWebviewTrace::ReportEvent(const QString &event, const QVariantMap &data)
{
    recordTrace({QStringLiteral("ReportEvent"), event, QString(), QString(), data});
}

void FakeWebviewTrace::ReportStageEvent(const QString &event, const QString &stage, const QVariantMap &data)
{
    recordTrace({QStringLiteral("ReportStageEvent"), event, stage, QString(), data});
}

void FakeWebviewTrace::EndEvent(const QString &event, const QString &stage)
{
    recordTrace({QStringLiteral("EndEvent"), event, stage, QString(), {}});
}

void FakeWebviewTrace::QueryEvent(const QString &event, const QString &traceId, const QVariantMap &data,
                                  QVariantMap &answer)
{
    recordTrace({QStringLiteral("QueryEvent"), event, QString(), traceId, data});
    // Merges the set answer into the caller's map: with {b: 3} set, a map holding {a: 1, b: 2}
    // becomes {a: 1, b: 3}. Keys the answer does not name stay as they were.
    withLock(host(), [&](HostState &h) {
        for (auto it = h.traceAnswer.cbegin(); it != h.traceAnswer.cend(); ++it)
            answer.insert(it.key(), it.value());
    });
}

void FakeWebviewTrace::ReportPerf(const QString &event, const QVariantMap &data)
{
    recordTrace({QStringLiteral("ReportPerf"), event, QString(), QString(), data});
}

} // namespace

namespace zaduzid {

ILUMJSCore *GetLUMJSCore()
{
    // The return type is spelled out because the two returns, nullptr and &h.core, would otherwise
    // deduce different types.
    return withLock(host(), [](HostState &h) -> ILUMJSCore * {
        if (!h.corePresent || h.coreDestroyed)
            return nullptr;
        return &h.core;
    });
}

IVJSOrvAppService *GetJSOrvAppService()
{
    return withLock(host(), [](HostState &h) -> IVJSOrvAppService * {
        return h.appServicePresent ? &h.appService : nullptr;
    });
}

// Only marks the core as destroyed. The object itself lives on in the state, so a pointer obtained
// earlier still answers and still records its calls. Repeated calls are counted too.
void DestroyLUMJSCore()
{
    withLock(host(), [&](HostState &h) {
        ++h.destroyCount;
        h.coreDestroyed = true;
    });
}

int32_t CreateWebBrowserWithJSApi(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client,
                                  const QString &url, const JSApiBrowserSettings &settings,
                                  ApiRootInfo &&rootInfo, IJSApiCefRequestContext *requestContext,
                                  IJSApiCefMessageRouterBrowserSideHandler *routerHandler,
                                  bool jsApiClientMode, IVJSLocalHandler *localHandler,
                                  IJSApiBrowsersGroup *browsersGroup, int clientMode)
{
    // The host takes the root information over; this stand-in drops it
    // once the call is recorded.
    ApiRootInfo taken(std::move(rootInfo));
    hostsim::CreateBrowserCall call;
    call.windowInfo = windowInfo;
    call.client = client;
    call.url = url;
    call.settings = settings;
    // Of the root information only the first string and the number of values are kept, read before
    // taken goes out of scope.
    call.rootInfoFirstString = taken.hostString0;
    call.rootInfoValueCount = int(taken.values.size());
    call.requestContext = requestContext;
    call.routerHandler = routerHandler;
    call.jsApiClientMode = jsApiClientMode;
    call.localHandler = localHandler;
    call.browsersGroup = browsersGroup;
    call.clientMode = clientMode;

    // The call is recorded before the result is looked at, so a creation that a test makes fail is
    // still listed.
    const int32_t result = withLock(host(), [&](HostState &h) {
        h.createCalls.push_back(std::move(call));
        records::keepNewest(h.createCalls);
        return h.createResult;
    });
    // With setCreateBrowserResult(5) the caller gets 5 and no browser is made; with 0 the answer
    // is the engine's. The engine is called without the lock. The client modes, local handler,
    // browsers group and root information do not reach it and show only in the record.
    if (result != 0)
        return result;
    // The browser arrives later through the client's OnAfterCreated.
    return hostsim::engine::createBrowser(windowInfo, client, url, settings, requestContext, routerHandler);
}

// The name is recorded even when the trace is switched off and the answer is null.
IVJSWebviewTrace *GetWebviewTrace(const QString &name)
{
    return withLock(host(), [&](HostState &h) {
        h.traceNames.push_back(name);
        records::keepNewest(h.traceNames);
        return h.tracePresent ? &h.trace : nullptr;
    });
}

bool isSupported(uint64_t features)
{
    return withLock(host(), [&](HostState &h) {
        h.featureQueries.push_back(features);
        records::keepNewest(h.featureQueries);
        // All asked bits must be on. With features 6, asking for 2 is true, but asking for 3 is
        // false, since 6 & 3 is 2. The first test is needed because a query of 0 would otherwise
        // match every mask.
        return features != 0 && (h.features & features) == features;
    });
}

int getOSVersion()
{
    return withLock(host(), [](HostState &h) {
        ++h.osVersionQueries;
        return h.osVersion;
    });
}

} // namespace zaduzid

namespace hostsim {

void setOSVersion(int version)
{
    withLock(host(), [&](HostState &h) { h.osVersion = version; });
}

int osVersionQueries()
{
    return withLock(host(), [](HostState &h) { return h.osVersionQueries; });
}

void setLumJsCorePresent(bool present)
{
    withLock(host(), [&](HostState &h) {
        h.corePresent = present;
        // Bringing the core back also undoes an earlier DestroyLUMJSCore; the destroy count stays
        // as it is.
        if (present)
            h.coreDestroyed = false;
    });
}

void setGlobalCacheEnabled(bool on) { storeLocked(host(), &HostState::globalCache, on); }

void setCefLoaded(bool loaded) { storeLocked(host(), &HostState::cefLoaded, loaded); }

void setColdBoot(bool coldBoot) { storeLocked(host(), &HostState::coldBoot, coldBoot); }

// A null context removes the id. Either way a context that addBrowserContext made for this id
// loses the reference held here.
void setBrowserContext(int id, IVJSBrowserContext *context)
{
    // Declared outside the lambda so that the old context is released after the lock: its last
    // release may run code that comes back to this state.
    vbase::qz_comptr<IVJSBrowserContext> dropped;
    withLock(host(), [&](HostState &h) {
        putOrRemove(h.contexts, id, context, context != nullptr);
        dropped = h.ownContexts.take(id);
    });
}

// May be called before the context exists, as the entry belongs to the id and not to an object.
void setPopupAllowed(int id, bool allowed)
{
    withLock(host(), [&](HostState &h) { h.popupAllowed.insert(id, allowed); });
}

// Replaces whatever context the id had. The pointers in the result carry no reference for the
// caller: they hold while this context stays registered, or as long as the caller has taken
// references of its own.
SimBrowserContext addBrowserContext(int id, bool withRequestContext, const QString &cachePath)
{
    vbase::qz_comptr<IJSApiCefRequestContext> requestContext;
    if (withRequestContext) {
        // Without an engine service the browser context is still made, just without a request
        // context. The engine is called before the lock is taken.
        if (IJSApiCefService *service = GetJSApiCefService()) {
            JSApiRequestContextSettings settings;
            settings.cachePath = cachePath;
            service->CreateRequestContext(settings, nullptr, requestContext.receive());
        }
    }
    vbase::qz_comptr<IVJSBrowserContext> context;
    // attach takes over the reference the new object starts with.
    context.attach(new FakeBrowserContext(id, requestContext.get()));
    SimBrowserContext made{context.get(), requestContext.get()};
    vbase::qz_comptr<IVJSBrowserContext> dropped;
    withLock(host(), [&](HostState &h) {
        h.contexts.insert(id, context.get());
        // take moves the old owner out, so that the insert below does not release it under the
        // lock.
        dropped = h.ownContexts.take(id);
        h.ownContexts.insert(id, context);
    });
    return made;
}

QVector<HandedLoadTrace> handedLoadTraces()
{
    return withLock(host(), [&](HostState &h) { return records::ownCopy(h.handedTraces); });
}

void clearHandedLoadTraces()
{
    withLock(host(), [&](HostState &h) { h.handedTraces.clear(); });
}

// An empty function removes the hook. It runs on the thread that calls SetLoadTrace.
void setLoadTraceHook(std::function<void()> hook)
{
    storeLocked(host(), &HostState::loadTraceHook, std::move(hook));
}

void setApiRootInfoFiller(std::function<void(ApiRootInfo &)> filler)
{
    storeLocked(host(), &HostState::rootFiller, std::move(filler));
}

void setResourceRequestHandlerChainMaker(std::function<IJSApiCefResourceRequestHandlerChain *()> maker)
{
    storeLocked(host(), &HostState::chainMaker, std::move(maker));
}

// The switch and the handlers are independent: the service can be present with null handlers, and
// its getters then answer E_FAIL.
void setOrvAppService(bool present, IJSApiCefResourceRequestHandler *first, IJSApiCefResourceRequestHandler *extra)
{
    vbase::qz_comptr<IJSApiCefResourceRequestHandler> old[2];
    withLock(host(), [&](HostState &h) {
        h.appServicePresent = present;
        old[0] = std::exchange(h.appServiceHandlers[0], vbase::qz_comptr<IJSApiCefResourceRequestHandler>(first));
        old[1] = std::exchange(h.appServiceHandlers[1], vbase::qz_comptr<IJSApiCefResourceRequestHandler>(extra));
    });
    // The old references go after the lock: a last release may call back.
}

QVector<HostCall> lumJsCoreCalls()
{
    return withLock(host(), [&](HostState &h) { return h.coreCalls; });
}

void clearLumJsCoreCalls()
{
    withLock(host(), [&](HostState &h) { h.coreCalls.clear(); });
}

int destroyLumJsCoreCount()
{
    return withLock(host(), [&](HostState &h) { return h.destroyCount; });
}

QVector<CreateBrowserCall> createBrowserCalls()
{
    return withLock(host(), [&](HostState &h) { return h.createCalls; });
}

void clearCreateBrowserCalls()
{
    withLock(host(), [&](HostState &h) { h.createCalls.clear(); });
}

void setCreateBrowserResult(int32_t result) { storeLocked(host(), &HostState::createResult, result); }

void setWebviewTracePresent(bool present) { storeLocked(host(), &HostState::tracePresent, present); }

QVector<TraceCall> webviewTraceCalls()
{
    return withLock(host(), [&](HostState &h) { return h.traceCalls; });
}

// Clears the names asked for along with the calls; the answer set for QueryEvent stays.
void clearWebviewTraceCalls()
{
    withLock(host(), [&](HostState &h) {
        h.traceCalls.clear();
        h.traceNames.clear();
    });
}

QStringList webviewTraceNamesAsked()
{
    return withLock(host(), [&](HostState &h) { return h.traceNames; });
}

// Replaces the whole earlier answer; an empty map makes QueryEvent add nothing.
void setWebviewTraceAnswer(const QVariantMap &answer) { storeLocked(host(), &HostState::traceAnswer, answer); }

// Replaces the whole mask, so bits left out are switched off.
void setSupportedFeatures(uint64_t bits) { storeLocked(host(), &HostState::features, bits); }

QVector<uint64_t> supportedFeatureQueries()
{
    return withLock(host(), [&](HostState &h) { return h.featureQueries; });
}

} // namespace hostsim
