// Resource requests: the request-handler chain, the per-request callbacks
// (one body serves the client and the request handler), proxy
// authentication and the local resource manager.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

#include "browserhost/account_sign_in.h"
#include "browserhost/cef_ref_types.h"
#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_resources.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/log_redact.h"
#include "resources/vceflocalresourcemanagerwrapper.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

namespace {

// Answers the engine's resource callbacks on the IO thread and serves local resources through a
// manager that the handler owns. GetResourceRequestHandler builds one handler chain, with the host
// application's handlers ahead of this one. For a request, headers are added before the load, a
// local handler may supply the content, and the outcome is reported to the proxy and the network
// interceptor. The manager's holder and the network proxy are shared with other code under their
// own mutexes; readers copy them under the lock and work on the copy after releasing it.
constexpr int32_t kStatusSuccess = 1;
constexpr int32_t kStatusFailed = 4;
// This and the next value are Chromium net error codes, compared with what the response's GetError
// returns.
constexpr int32_t kErrAborted = -3;
constexpr int32_t kErrCacheMiss = -400;

// The cast is unchecked, so the argument must be a holder made by EnsureLocalResourceManager. The
// returned pointer is borrowed: callers keep their own reference to the holder for as long as they
// use it.
VCefLocalResourceManagerWrapper *wrapperOf(IUnknown *holder)
{
    return holder ? static_cast<VCefLocalResourceManagerHolder *>(holder)->get() : nullptr;
}

// "scheme://host" of a referrer; an IPv6 host keeps its brackets.
QString originOf(const QUrl &referrer)
{
    QString host = referrer.host(QUrl::FullyDecoded);
    // QUrl gives an IPv6 host without brackets, and its colons would then read as a port
    // separator; "::1" becomes "[::1]".
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2").arg(referrer.scheme(), host);
}

} // namespace

// Calls finish only for URLs that begin with "qrc". A resource that cannot be opened finishes with
// empty bytes, so the request still gets its answer.
bool readQrcResource(std::shared_ptr<IWebViewResourceProviderCallback> callback)
{
    if (!callback)
        return true;
    const QString url = callback->getUrl();
    // Dropping three characters leaves the colon in place, because ":/" is the prefix by which
    // QFile finds compiled-in resources.
    if (url.startsWith(QLatin1String("qrc"))) {
        // qrc:/web/index.html?x=1 names the resource :/web/index.html.
        QFile file(VxCefHandler::urlWithoutQuery(url).mid(3));
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        callback->finish(QVariantMap{{QStringLiteral("resourceData"), bytes}});
    }
    return true;
}

// The chain is built on the first request and reused afterwards. m_requestChain is used here
// without a lock, relying on the IO thread requirement. An early return while building leaves it
// unset, so the next request tries again.
HRESULT VxCefHandler::GetResourceRequestHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, bool,
                                                bool, const QString &, bool *,
                                                IJSApiCefResourceRequestHandler **out)
{
    vxRequireIOThread();
    // Once the proxy is gone no chain is handed out, not even one built earlier, and out stays
    // untouched.
    if (m_proxyGone.load(std::memory_order_acquire)) {
        VxLoggerLite::writeInfo(m_logTag, L"VxCefHandler GetResourceRequestHandler after proxy destroyed.");
        return S_OK;
    }
    if (!m_requestChain) {
        ILUMJSCore *core = zaduzid::GetLUMJSCore();
        if (!core)
            return S_OK;
        vbase::qz_comptr<IJSApiCefResourceRequestHandlerChain> chain;
        core->CreateResourceRequestHandler(chain.receive());
        if (!chain)
            return S_OK;
        // The host application's handlers come first, in this order; the
        // handler keeps them for the chain's life.
        if (IVJSOrvAppService *service = zaduzid::GetJSOrvAppService()) {
            // Both references are kept in members, and either may stay null, in which case that
            // handler is left out of the chain.
            service->GetResourceRequestHandler(m_appServiceHandler.receive());
            service->GetExtraResourceRequestHandler(m_appServiceExtraHandler.receive());
            if (m_appServiceHandler)
                chain->AddHandler(m_appServiceHandler.get());
            if (m_appServiceExtraHandler)
                chain->AddHandler(m_appServiceExtraHandler.get());
        }
        // Added last so that the host application's handlers come before it.
        chain->AddHandler(static_cast<IJSApiCefResourceRequestHandler *>(this));
        // Stored only when complete, so a later request cannot pick up a partly filled chain.
        m_requestChain = chain;
    }
    if (out) {
        *out = m_requestChain.get();
        // The caller receives a reference of its own; without this, its release would use up the
        // one held by m_requestChain.
        m_requestChain->AddRef();
    }
    return S_OK;
}

// Reports one finished load to three listeners: the proxy directly with the engine objects, the
// network interceptor, and the proxy again through the queue with plain values. Missing objects
// drop only the reports that need them; a failed load without a response still queues
// OnResourceLoadError.
HRESULT VxCefHandler::OnResourceLoadComplete(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                             IJSApiCefRequest *request, IJSApiCefResponse *response,
                                             int32_t status, int64_t)
{
    vxRequireIOThread();
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        // A direct connection runs the slot on this IO thread before the call returns, whichever
        // thread the proxy belongs to.
        vxcef::invokeLogged(target.data(), "OnResourceLoadComplete", Qt::DirectConnection, m_logTag,
                            Q_ARG(CefBrowserRefPtr, CefBrowserRefPtr(browser)),
                            Q_ARG(CefFrameRefPtr, CefFrameRefPtr(frame)),
                            Q_ARG(CefRequestRefPtr, CefRequestRefPtr(request)),
                            Q_ARG(CefResponseRefPtr, CefResponseRefPtr(response)));
    }

    // Asked on every completed load: the library may be loaded by the first.
    auto *interceptor = static_cast<VSmartNetworkInterceptor *>(getSmartNetworkInterceptor());
    if (interceptor && request && response) {
        QUrl loaded(request->GetURL(), QUrl::TolerantMode);
        QString remoteHost = response->GetRemoteHost();
        const int error = response->GetError();
        const int httpStatus = response->GetStatus();
        // Success and real failures are passed on, other statuses are not. A failed load with
        // error -400 is skipped, while a failed load with -3 is reported as unsuccessful.
        if (status == kStatusSuccess || (status == kStatusFailed && error != kErrCacheMiss))
            interceptor->onResourceLoadComplete(status == kStatusSuccess, httpStatus, loaded, remoteHost);
    }
    if (!request)
        return S_OK;
    const QString url = request->GetURL();
    if (status == kStatusFailed) {
        if (frame) {
            VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnResourceLoadComplete status: UR_FAILED, frameID: %1, url: %2")
                                                  .arg(frame->GetIdentifier())
                                                  .arg(vlog::url(url))
                                                  .toStdWString());
        }
        // Queued before the response is tested, because this report needs only the request.
        vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnResourceLoadError", m_logTag, Q_ARG(QString, url),
                            Q_ARG(int, request->GetResourceType()));
    }
    if (!response)
        return S_OK;
    int netError = response->GetError();
    // An abort says little about its cause, so peekCertificateError gets the chance to replace -3
    // with a certificate error for this URL.
    if (netError == kErrAborted)
        peekCertificateError(url, &netError);
    const int64_t responseTime = response->GetResponseTime();
    // A response time of 0 means there is none to measure, and subtracting from it would give a
    // large negative number. Otherwise the difference is divided by 1000: 2500000 becomes 2500.
    const int duration = responseTime == 0 ? 0 : int((responseTime - request->GetResponseTime()) / 1000);
    // Shares its method name with the direct call above; Qt tells the two apart by their argument
    // types, so the types listed here must match the slot's exactly.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnResourceLoadComplete", m_logTag, Q_ARG(QString, url),
                        Q_ARG(int, request->GetResourceType()), Q_ARG(QString, request->GetMethod()),
                        Q_ARG(int, status), Q_ARG(int, response->GetHttpCode()), Q_ARG(int, netError),
                        Q_ARG(QString, response->GetRemoteHost()), Q_ARG(int, int(response->GetRemotePort())),
                        Q_ARG(int, duration));
    return S_OK;
}

// Asks the proxy for extra headers and merges them into the request. It has to run before the load
// starts, and OnBeforeResourceLoad is where it is called.
void VxCefHandler::addCustomHeaders(IJSApiCefRequest *request)
{
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target)
        return;
    QMap<QString, QString> headers;
    // The slot fills the local map through a reference, so the call must be finished before this
    // method goes on. QArgument is spelled out because the comma in the map's type would split a
    // Q_ARG macro's arguments.
    vxcef::callProxyAndWait(target, vxcef::ProxyNeed::Set, "OnGetCustomHeaderPartial", m_logTag,
                            Q_ARG(QUrl, QUrl(request->GetURL(), QUrl::TolerantMode)),
                            QArgument<QMap<QString, QString> &>("QMap<QString,QString>&", headers));
    if (headers.isEmpty())
        return;
    JSApiHeaderMap map;
    // The present headers are read first because SetHeaderMap takes a whole map, not additions.
    request->GetHeaderMap(map);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.emplace(it.key(), it.value());
    request->SetHeaderMap(map);
}

// Headers go on in a fixed order: Origin, then the proxy's custom headers, and signRequestIn runs
// last, when both are in place.
HRESULT VxCefHandler::OnBeforeResourceLoad(IJSApiCefBrowser *, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                           IJSApiCefRequestCallback *, int32_t *)
{
    vxRequireIOThread();
    // After the browser has closed, the request gets no extra headers and is not signed.
    if (isBrowserClosed()) {
        if (frame && request) {
            VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnBeforeResourceLoad cancel: browserclosed, frameID: %1, url: %2")
                                                  .arg(frame->GetIdentifier())
                                                  .arg(vlog::url(request->GetURL()))
                                                  .toStdWString());
        }
        return S_OK;
    }
    if (request) {
        if (originHeaderEnabled()) {
            const QUrl referrer(request->GetReferrerURL(), QUrl::TolerantMode);
            // Without a scheme and a host, originOf would produce a broken value such as "://", so
            // no header is set. The false argument keeps an Origin header that the request already
            // carries.
            if (!referrer.isEmpty() && !referrer.scheme().isEmpty() && !referrer.host().isEmpty())
                request->SetHeaderByName(QStringLiteral("Origin"), originOf(referrer), false);
        }
        addCustomHeaders(request);
    }
    vxcef::signRequestIn(frame, request);
    return S_OK;
}

// Lets the local resource manager answer the request. Without a manager the result is a null
// handler, and the engine loads the URL in its usual way.
HRESULT VxCefHandler::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefRequest *request, IJSApiCefResourceHandler **out)
{
    vxRequireIOThread();
    vbase::qz_comptr<IUnknown> holder;
    {
        std::lock_guard<std::mutex> lock(m_resourceMutex);
        // This reference keeps the manager alive through the unlocked call below, even if the
        // member changes meanwhile.
        holder = m_localResourceManagerHolder;
    }
    VCefLocalResourceManagerWrapper *wrapper = wrapperOf(holder.get());
    if (!wrapper) {
        if (out)
            *out = nullptr;
        return S_OK;
    }
    // One reader serves every "qrc:" URL, after the host's own providers.
    if (request && request->GetURL().startsWith(QLatin1String("qrc:")))
        wrapper->ensureQrcFallback(&readQrcResource);
    // Called unlocked: the host and its providers run in there.
    return wrapper->GetResourceHandler(browser, frame, request, out);
}

// Answers challenges from the configured proxy with the user and password last stored by
// SetNetworkProxy. With "px" on port 3128 configured, a challenge from "PX" on 3128 is answered,
// as is one whose port is 0 or negative; one from "px" on 8080 is not. An unset proxy matches
// nothing, not even an empty host name.
HRESULT VxCefHandler::GetAuthCredentials(IJSApiCefBrowser *, const QString &, bool isProxy, const QString &host,
                                         int32_t port, const QString &, const QString &,
                                         IJSApiCefAuthCallback *callback, bool *handled)
{
    vxRequireIOThread();
    QNetworkProxy configured;
    {
        std::lock_guard<std::mutex> lock(m_networkProxyMutex);
        configured = m_networkProxy;
    }
    // Credentials go to the configured proxy only, never to another host
    // that calls itself a proxy.
    const bool ours = isProxy && !configured.hostName().isEmpty()
                      && host.compare(configured.hostName(), Qt::CaseInsensitive) == 0
                      && (port <= 0 || port == int(configured.port()));
    // Challenges from web servers are left unhandled too, but without this warning.
    if (isProxy && !ours) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("GetAuthCredentials: proxy challenge from %1 is not "
                                                            "the configured proxy")
                                                 .arg(vlog::host(host))
                                                 .toStdWString());
    }
    if (ours && callback)
        callback->Continue(configured.user(), configured.password());
    if (handled)
        *handled = ours;
    return S_OK;
}

// Supplies no cookie filter; the out parameter stays as the caller set it.
HRESULT VxCefHandler::GetCookieAccessFilter(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                            IUnknown **)
{
    vxRequireIOThread();
    return S_OK;
}

// Only reports the redirect. Because the call is queued and gets a copy of newUrl, the proxy
// cannot change the target from there.
HRESULT VxCefHandler::OnResourceRedirect(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefRequest *request, IJSApiCefResponse *, QString &newUrl)
{
    vxRequireIOThread();
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnResourceRedirect", m_logTag,
                        Q_ARG(CefBrowserRefPtr, CefBrowserRefPtr(browser)),
                        Q_ARG(CefFrameRefPtr, CefFrameRefPtr(frame)),
                        Q_ARG(CefRequestRefPtr, CefRequestRefPtr(request)), Q_ARG(QString, newUrl));
    return S_OK;
}

HRESULT VxCefHandler::OnResourceResponse(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                         IJSApiCefResponse *, bool *redirectOrRetry)
{
    vxRequireIOThread();
    // False lets the response go on as received, with neither a redirect nor a retry.
    if (redirectOrRetry)
        *redirectOrRetry = false;
    return S_OK;
}

// Supplies no filter, so this handler leaves response bodies unaltered.
HRESULT VxCefHandler::GetResourceResponseFilter(IJSApiCefBrowser *, IJSApiCefFrame *,
                                                IJSApiCefRequest *, IJSApiCefResponse *, IUnknown **)
{
    vxRequireIOThread();
    return S_OK;
}

// ---- the local resource manager ------------------------------------------------

HRESULT VxCefHandler::EnsureLocalResourceManager()
{
    if (!GetJSApiCefService())
        return E_FAIL;
    // A quick way out for the usual case; the member is tested again under the lock below, since
    // another thread may set it in between.
    if (localResourceManagerHolder())
        return S_OK;
    // Made outside the resource mutex (it calls the engine service); a
    // holder another thread set first wins and this one goes.
    vbase::qz_comptr<IUnknown> made;
    VCefLocalResourceManagerHolder *holder = VCefLocalResourceManagerHolder::CreateInstance();
    // attach takes over the reference that CreateInstance returned, without adding one. A holder
    // whose init failed is released by hand because no smart pointer owns it yet.
    if (holder && holder->init())
        made.attach(holder);
    else if (holder)
        holder->Release();
    bool set = false;
    {
        std::lock_guard<std::mutex> lock(m_resourceMutex);
        if (!m_localResourceManagerHolder && made)
            m_localResourceManagerHolder = std::move(made);
        // Read under the same lock, so the result is S_OK whenever a holder is present, even if it
        // is another thread's and the one made here failed.
        set = bool(m_localResourceManagerHolder);
    }
    return set ? S_OK : E_FAIL;
}

// Returns a counted reference copied under the lock, so the caller can use the holder unlocked.
vbase::qz_comptr<IUnknown> VxCefHandler::localResourceManagerHolder() const
{
    std::lock_guard<std::mutex> lock(m_resourceMutex);
    return m_localResourceManagerHolder;
}

bool VxCefHandler::addDataProviders(const VxDataProviderList &providers)
{
    if (!GetJSApiCefService())
        return false;
    // The result needs no test: if no manager could be made, the holder below is null and the
    // method returns false.
    EnsureLocalResourceManager();
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    VCefLocalResourceManagerWrapper *wrapper = wrapperOf(holder.get());
    return wrapper ? wrapper->addDataProviders(providers) : false;
}

bool VxCefHandler::addFileMappings(const VxFileMappingList &mappings, int passThrough)
{
    if (!GetJSApiCefService())
        return false;
    // Creates the manager on demand, as addDataProviders does, so mappings can be added before the
    // first request.
    EnsureLocalResourceManager();
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    VCefLocalResourceManagerWrapper *wrapper = wrapperOf(holder.get());
    return wrapper ? wrapper->addFileMappings(mappings, passThrough) : false;
}

// Does not create a manager: without one there are no mappings to remove, and the answer is false.
bool VxCefHandler::removeFileMappings(const QStringList &prefixes)
{
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    VCefLocalResourceManagerWrapper *wrapper = wrapperOf(holder.get());
    return wrapper ? wrapper->removeFileMappings(prefixes) : false;
}

// The holder itself stays, so resources added later go into the same manager. Having nothing to
// clear also counts as success.
HRESULT VxCefHandler::clearLocalResources()
{
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    if (VCefLocalResourceManagerWrapper *wrapper = wrapperOf(holder.get()))
        wrapper->clearLocalResources();
    else
        VxLoggerLite::writeInfo(m_logTag, L"clearLocalResources: no local resources to keep or clear");
    return S_OK;
}
