// Local resources, custom headers and the resource signals of the web view.

#include "webview/vxcefwebview_emit.h"
#include "webview/vxcefwebview_private.h"

#include "browserhost/account_sign_in.h"
#include "hostapi/iclienthandler.h"
#include "resources/vcefwrappers.h"

// The map is flattened into key and provider pairs, in ascending key order because that is how
// QMap iterates. An empty map still reaches the handler, as an empty list, and the handler's
// answer is returned.
bool VxCefWebViewPrivate::addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers)
{
    if (!m_cefHandler)
        return false;
    VxDataProviderList list;
    for (auto it = providers.cbegin(); it != providers.cend(); ++it)
        list.append(qMakePair(it.key(), it.value()));
    return m_cefHandler->addDataProviders(list);
}

// The mappings and flags go through unchanged. False means either that there is no handler, in
// which case nothing is kept for a later one, or that the handler itself said no.
bool VxCefWebViewPrivate::addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags)
{
    return m_cefHandler ? m_cefHandler->addFileMappings(mappings, flags) : false;
}

bool VxCefWebViewPrivate::removeLocalResources(const QStringList &prefixes)
{
    return m_cefHandler ? m_cefHandler->removeFileMappings(prefixes) : false;
}

void VxCefWebViewPrivate::clearLocalResources()
{
    if (m_cefHandler)
        m_cefHandler->clearLocalResources();
}

void VxCefWebViewPrivate::interceptRequest(bool intercept)
{
    // When deferCall takes the call, this run ends here. The lambda holds its own copy of the flag
    // and enters this method again from the top when it is run.
    if (deferCall([=] { interceptRequest(intercept); }))
        return;
    if (m_cefHandler)
        m_cefHandler->InterceptRequest(intercept);
}

// Goes to the handler at once, without the deferral interceptRequest has. With no handler the
// headers are not kept.
void VxCefWebViewPrivate::setCustomHeaders(const QVariantMap &headers)
{
    if (m_cefHandler)
        m_cefHandler->SetCustomHeaders(headers);
}

void VxCefWebViewPrivate::OnBeforeResourceLoad(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                                               qz_stdptr<IJSApiCefRequest> request,
                                               qz_stdptr<IJSApiCefRequestCallback> callback)
{
    // The wrappers sit on this stack frame and listeners get their addresses, so a slot must not
    // keep the pointers, and a queued connection would read them after they are gone.
    VCefBrowser b(browser);
    VCefFrame f(frame);
    VCefRequest r(request);
    VCefRequestCallBack c(callback);
    // Listeners run before the signing below, so signRequestIn sees the request as they left it.
    emitToView(&VxCefWebView::beforeResourceLoad, &b, &f, &r, &c);
    // Only the engine objects are used from here on: the view may be gone.
    vxcef::signRequestIn(frame.get(), request.get());
}

void VxCefWebViewPrivate::OnResourceLoadComplete(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                                                 qz_stdptr<IJSApiCefRequest> request,
                                                 qz_stdptr<IJSApiCefResponse> response)
{
    // The wrappers live for this emission only.
    VCefBrowser b(browser);
    VCefFrame f(frame);
    VCefRequest r(request);
    VCefResponse s(response);
    emitToView(&VxCefWebView::resourceLoadComplete, &b, &f, &r, &s);
}

void VxCefWebViewPrivate::OnResourceRedirect(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                                             qz_stdptr<IJSApiCefRequest> request, const QString &newUrl)
{
    VCefBrowser b(browser);
    VCefFrame f(frame);
    VCefRequest r(request);
    // newUrl is const here, so listeners can read the redirect target but cannot replace it
    // through this argument.
    emitToView(&VxCefWebView::resourceRedirect, &b, &f, &r, newUrl);
}
