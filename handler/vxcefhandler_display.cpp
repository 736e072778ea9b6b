// Display, renderer-state and identity callbacks: page display changes and
// renderer state go to the proxy as notifications. Of the identity
// questions the engine asks on thread 0, the trace and app ids are asked of
// the proxy's slots and wait for its thread; the API level, the pop-up's
// inheritance and the window info are read from values the proxy keeps for
// engine threads, without waiting.
#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "objectmodel/log_redact.h"

#include <QUrl>
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"

#include <QMetaObject>
#include <QRect>
#include <QStringList>

HRESULT VxCefHandler::OnMainResourceVerificationFailed(const QString &url)
{
    // The engine names no thread for this one; the call waits for the widget
    // either way.
    vxcef::callProxyAndWait(proxy(), vxcef::ProxyNeed::Set, "OnMainResourceVerificationFailed", m_logTag,
                            Q_ARG(QString, url));
    return S_OK;
}

HRESULT VxCefHandler::OnRenderViewReady(IJSApiCefBrowser *)
{
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnRenderViewReady", m_logTag);
    return S_OK;
}

HRESULT VxCefHandler::OnRenderProcessTerminated(IJSApiCefBrowser *, int32_t status)
{
    vxRequireUIThread();
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnRenderAbnormalTerminate", m_logTag,
                        Q_ARG(int, status));
    return S_OK;
}

HRESULT VxCefHandler::OnOpenURLFromTab(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &url,
                                       int32_t disposition, bool userGesture, bool *handled)
{
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target) {
        if (handled)
            *handled = false;
        return S_OK;
    }
    VxWebViewOpenURLContext context;
    context.url = url;
    context.disposition = disposition;
    context.userGesture = userGesture;
    // The widget answers synchronously through its openURLFromTab signal.
    bool taken = false;
    vxcef::callProxyAndWait(target, vxcef::ProxyNeed::Set, "OnOpenURLFromTab", m_logTag,
                            Q_ARG(VxWebViewOpenURLContext, context), Q_ARG(bool &, taken));
    return taken ? S_FALSE : S_OK;
}

HRESULT VxCefHandler::OnTitleChange(IJSApiCefBrowser *, const QString &title)
{
    vxRequireUIThread();
    // A page without a title is titled with its URL; that part is logged
    // like every URL, and so is anything "://" in a title.
    const QUrl asUrl(title, QUrl::StrictMode);
    const bool looksLikeUrl = asUrl.isValid() && !asUrl.scheme().isEmpty() && !title.contains(QLatin1Char(' '));
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnTitleChange: %1")
                                          .arg(looksLikeUrl ? vlog::url(title) : vlog::text(title))
                                          .toStdWString());
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnTitleChange", m_logTag,
                        Q_ARG(QString, title));
    return S_OK;
}

HRESULT VxCefHandler::OnFaviconURLChange(IJSApiCefBrowser *, const std::vector<QString> &iconUrls)
{
    vxRequireUIThread();
    QStringList urls;
    urls.reserve(int(iconUrls.size()));
    for (const QString &url : iconUrls)
        urls.append(url);
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnFaviconURLChange", m_logTag,
                        Q_ARG(QStringList, urls));
    return S_OK;
}

HRESULT VxCefHandler::OnFullscreenModeChange(IJSApiCefBrowser *, bool fullscreen)
{
    vxRequireUIThread();
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnFullscreenModeChange", m_logTag,
                        Q_ARG(bool, fullscreen));
    return S_OK;
}

HRESULT VxCefHandler::OnConsoleMessage(IJSApiCefBrowser *, int32_t, const QString &message,
                                       const QString &source, int32_t line, bool *handled)
{
    vxRequireUIThread();
    // The severity level is not passed on.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnConsoleMessage", m_logTag,
                        Q_ARG(QString, message), Q_ARG(QString, source), Q_ARG(int, line));
    if (handled)
        *handled = false;
    return S_OK;
}

HRESULT VxCefHandler::OnFindResult(IJSApiCefBrowser *, int32_t identifier, int32_t count,
                                   const JSApiRect &selectionRect, int32_t activeMatchOrdinal,
                                   bool finalUpdate)
{
    vxRequireUIThread();
    const QRect rect(selectionRect.x, selectionRect.y, selectionRect.width, selectionRect.height);
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnFindResult", m_logTag,
                        Q_ARG(int, identifier), Q_ARG(int, count), Q_ARG(QRect, rect),
                        Q_ARG(int, activeMatchOrdinal), Q_ARG(bool, finalUpdate));
    return S_OK;
}

HRESULT VxCefHandler::OnCursorChange(IJSApiCefBrowser *, HCURSOR, int32_t type, const void *)
{
    vxRequireUIThread();
    // Needs nothing of the proxy: it drops the notice when the web view has gone.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::None, "OnCursorChange", m_logTag,
                        Q_ARG(int, type));
    return S_OK;
}

// ---- identity questions

HRESULT VxCefHandler::OnGetApiIntegrity(int32_t *out)
{
    if (!out)
        return S_OK;
    *out = 0;
    // The level is an atomic of the proxy: read here, on any thread.
    if (const QSharedPointer<VxQtCefProxy> own = proxy()) {
        *out = int32_t(own->getApiIntegrity());
        return S_OK;
    }
    // A pop-up without a proxy of its own inherits its opener's level only
    // when the opener's container factory asks for it.
    if (const QSharedPointer<VxQtCefProxy> opener = parentProxy()) {
        if (opener->isPopChildUseApiIntegrity())
            *out = int32_t(opener->getApiIntegrity());
    }
    return S_OK;
}

HRESULT VxCefHandler::OnGetTraceId(QString *out)
{
    if (!out)
        return S_OK;
    // The proxy answers from the values it publishes; without a proxy the
    // out-parameter is left untouched.
    QString traceId;
    if (vxcef::readFromProxy(proxy(), vxcef::ProxyNeed::Set, "getTraceId", m_logTag,
                             Q_RETURN_ARG(QString, traceId)))
        *out = traceId;
    return S_OK;
}

HRESULT VxCefHandler::OnGetAppId(QString *out)
{
    if (!out)
        return S_OK;
    QString appId;
    if (vxcef::readFromProxy(proxy(), vxcef::ProxyNeed::Set, "getAppId", m_logTag,
                             Q_RETURN_ARG(QString, appId)))
        *out = appId;
    return S_OK;
}

HRESULT VxCefHandler::OnGetBrowserWindowInfo(QString *className, bool *offscreen, bool *notMode1,
                                             bool *createWindow)
{
    if (notMode1)
        *notMode1 = getMode() != 1;
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target || !className || !offscreen || !createWindow)
        return S_OK;
    target->getBrowserWindowInfo(className, offscreen, createWindow);
    return S_OK;
}

