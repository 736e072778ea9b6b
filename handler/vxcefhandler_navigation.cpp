// Navigation policy, address changes and the interception switches.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_objects.h"
#include "hostapi/jsapiclient.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include "browserhost/vxqtcefproxy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

// The engine's plain link transition and main-frame resource.
constexpr int32_t kLinkTransition = 0;
constexpr int32_t kMainFrameResource = 0;

} // namespace

HRESULT VxCefHandler::OnBeforeBrowse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     IJSApiCefRequest *request, bool userGesture, bool isRedirect,
                                     bool *cancel)
{
    vxRequireUIThread();
    if (isBrowserClosed()) {
        VxLoggerLite::writeInfo(m_logTag, L"OnBeforeBrowse cancel: browser is closed");
        return S_FALSE;
    }
    if (!request)
        return S_OK;
    auto decide = [cancel](bool cancelled) {
        if (cancel)
            *cancel = cancelled;
        return S_OK;
    };

    const QString url = request->GetURL();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnBeforeBrowse url: %1").arg(vlog::url(url)).toStdWString());

    // Ignored redirects skip the widget, but not the host's URL check: a
    // redirect must not take a page where the authorizer would not let it.
    if (isRedirect && m_ignoreRedirects.load(std::memory_order_acquire)) {
        if (m_urlAuthorizer.load(std::memory_order_acquire))
            return decide(!authorizeUrl(url, browser, frame));
        return S_OK;
    }

    const QSharedPointer<VxQtCefProxy> target = proxy();
    // On the proxy's thread the notices queued before this call reach the
    // widget first (the browser's arrival among them), as they do when the
    // call waits for that thread.
    if (target && QThread::currentThread() == target->thread())
        QCoreApplication::sendPostedEvents(target.data(), QEvent::MetaCall);
    vxcef::callOnProxyAndWait(target, vxcef::ProxyNeed::Alive, "OnBeforeBrowser", m_logTag,
                              [&](VxQtCefProxy &p) { p.OnBeforeBrowser(url, userGesture, isRedirect); });

    if (isAllowedExternalProtocol(url)) {
        if (m_interceptReliableProtocol.load(std::memory_order_acquire))
            vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnInterceptReliableProtocol", m_logTag,
                                Q_ARG(QString, url));
        else
            openExternalProtocol(url);
        return decide(true);
    }

    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        holdNavigation(browser, frame, request, isRedirect);
        return decide(true);
    }

    if (!m_interceptNavigation.load(std::memory_order_acquire)) {
        const bool allowed = !m_urlAuthorizer.load(std::memory_order_acquire) || authorizeUrl(url, browser, frame);
        return decide(!allowed);
    }

    const int32_t transitionType = request->GetTransitionType();
    const int32_t resourceType = request->GetResourceType();
    if (transitionType == kLinkTransition && resourceType == kMainFrameResource) {
        const qlonglong frameId = frame ? qlonglong(frame->GetIdentifier()) : 0;
        vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnLinkClicked", m_logTag, Q_ARG(QString, url),
                            Q_ARG(qlonglong, frameId));
        return decide(true);
    }
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("transType is %1, resourceType is %2")
                                          .arg(transitionType)
                                          .arg(resourceType)
                                          .toStdWString());
    bool destroying = false;
    const bool allow = interceptNavigation(target, url, transitionType, resourceType, userGesture, isRedirect,
                                           &destroying);
    if (destroying)
        return decide(true);
    setNavigationVetoed(!allow);
    return decide(!allow);
}

bool VxCefHandler::authorizeUrl(const QString &url, IJSApiCefBrowser *browser, IJSApiCefFrame *frame)
{
    VBrowserClientJsApiAuthorizer *authorizer = m_authorizer.get();
    if (!authorizer) {
        if (!m_authorizerMissingWarned.exchange(true))
            VxLoggerLite::writeWarning(m_logTag, L"URL authorizer switched on without an authorizer: URLs are allowed");
        return true;
    }
    return authorizer->checkBrowserUrl(url, browser ? browser->GetIdentifier() : 0,
                                       frame ? frame->GetIdentifier() : 0);
}

void VxCefHandler::holdNavigation(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                  bool isRedirect)
{
    const bool mainFrame = frame && frame->IsMain();
    PendingNavigation replaced;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // One slot: a later hold replaces an earlier one, but a sub-frame
        // never pushes out the page itself.
        if (m_pendingNavigation.pending && m_pendingNavigation.mainFrame && !mainFrame)
            return;
        std::swap(replaced, m_pendingNavigation);
        m_pendingNavigation.pending = true;
        m_pendingNavigation.isRedirect = isRedirect;
        m_pendingNavigation.mainFrame = mainFrame;
        m_pendingNavigation.browser = browser;
        m_pendingNavigation.frame = frame;
        m_pendingNavigation.request = request;
    }
    // The references of the replaced hold go after the lock.
}

bool VxCefHandler::interceptNavigation(const QSharedPointer<VxQtCefProxy> &target, const QString &url,
                                       int transitionType, int resourceType, bool userGesture, bool isRedirect,
                                       bool *destroying)
{
    bool allow = true;
    VxQtCefProxy *object = target.data();
    // Both questions in one visit of the proxy's thread; the second only
    // while the first allowed. Plain calls: this runs on every navigation.
    const auto ask = [&] {
        object->OnInterceptBrowser(allow, url, transitionType, resourceType, userGesture, isRedirect);
        if (allow)
            object->OnBeforeBrowser(allow, url);
    };
    const auto cancelled = [&] {
        VxLoggerLite::writeInfo(m_logTag, L"OnBeforeBrowse cancel: browser will be destroyed");
        *destroying = true;
        return false;
    };

    // The lock covers only the test, not the widget's receivers: one that
    // runs a nested event loop may reach another OnBeforeBrowse of this
    // handler on this thread, which would wait for the lock for ever.
    {
        std::lock_guard<std::mutex> lock(m_interceptionMutex);
        if (m_destroying)
            return cancelled();
    }
    if (QThread::currentThread() == object->thread())
        ask();
    else
        vxcef::callAndWait(object, "OnInterceptBrowser", m_logTag, ask);
    return allow;
}

HRESULT VxCefHandler::InterceptNavigation(bool intercept)
{
    m_interceptNavigation.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::InterceptRequest(bool intercept)
{
    m_interceptRequest.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::InterceptReliableProtocol(bool intercept)
{
    m_interceptReliableProtocol.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::markBrowserDestroying()
{
    std::lock_guard<std::mutex> lock(m_interceptionMutex);
    m_destroying = true;
    return S_OK;
}

bool VxCefHandler::isBrowserDestroying()
{
    std::lock_guard<std::mutex> lock(m_interceptionMutex);
    return m_destroying;
}
