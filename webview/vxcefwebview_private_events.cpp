// Engine events, delivered by the proxy on the Qt thread, turned into page
// state, load-trace stages and the widget's signals.

#include "webview/vxcefwebview_private.h"

#include "handler/vxcefhandler.h"
#include "objectmodel/log_redact.h"
#include "hostapi/cef_objects.h"
#include "hostapi/host_widgets.h"
#include "hostapi/webview_container_factory.h"
#include "hostapi/vxloggerlite.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"
#include "osr/vxcefosrview.h"
#include "osr/vxcefosrwidget.h"

#include <QCursor>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

void logInfo(const QString &message)
{
    VxLoggerLite::writeInfo(kTag, message.toStdWString());
}

// URLs go through here only on their way into the log; signals, trace values and members get the
// full URL.
QString safeUrl(const QString &url)
{
    return vlog::url(url);
}

// Tells the two kinds of pop-up apart in OnNewBrowserWindowCreated: a name that starts with this
// text belongs to a clone a container already waits for, any other name goes to the host or its
// container factory. The match is case-sensitive.
const QString kClonePrefix = QStringLiteral("zaduzid_vxwebviewcontainer_clone");

} // namespace

// A null frame skips the login check but is still traced and announced. When the login check
// matches, the handler returns early, so neither the OnLoadStart trace stage nor loadStart is
// issued for the login page.
void VxCefWebViewPrivate::OnLoadStart(VxWebViewFrame *frame)
{
    if (frame) {
        const QString url = frame->getUrl();
        logInfo(QStringLiteral("OnLoadStart url %1").arg(safeUrl(url)));
        if (intercepWebviewLogin(url)) {
            // The user is signed in: the cookies go on and the wanted page
            // loads again instead of the login page.
            stopLoad();
            // The page the view was asked for, not the frame's URL, which at this point is the
            // login page. It is copied into the lambda, so a later change of m_url does not alter
            // this redirect.
            const QString target = m_url.get().toString();
            // Queued, so the new navigation starts from the event loop after this load callback
            // has returned. With this as the context object, Qt drops the call if the object is
            // destroyed first. Inside, the cookies must come before navigate, or the page would be
            // requested without them.
            QMetaObject::invokeMethod(
                this,
                [this, target] {
                    tryAttachAuthCookies();
                    navigate(target);
                },
                Qt::QueuedConnection);
            logInfo(QStringLiteral("OnLoadStart intercepWebviewLogin, redirect to: %1").arg(safeUrl(target)));
            return;
        }
    }
    // The frame is the caller's wrapper, valid only during this call.
    updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadStart, QVariantMap());
    emitToView(&VxCefWebView::loadStart, frame);
}

// Main-frame work comes first: URL, trace, scroll bars, then loadFinishedWithCode and
// loadFinished. Zoom, the OnLoadEnd stage and loadFinishedWithDetail follow for subframes too. The
// HTTP status is passed on but not judged, so a main frame that ends with 404 still gives
// loadFinished(true); failures reported by OnLoadError give false.
void VxCefWebViewPrivate::OnLoadFinished(IJSApiCefBrowser *browser, bool isMainFrame, qlonglong frameId,
                                         const QString &url, int httpStatus)
{
    logInfo(QStringLiteral("OnLoadFinished, frameID %1, url %2, isMainFrame %3, httpCode %4")
                .arg(frameId)
                .arg(safeUrl(url))
                .arg(isMainFrame ? 1 : 0)
                .arg(httpStatus));
    holdBrowser(browser);
    // Readable form, used only for loadFinishedWithDetail. For a path "a%23b" this text holds
    // "a#b", while m_loadedUrl keeps "%23" as part of the path.
    const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
    if (isMainFrame) {
        // The engine's URL as it is: re-parsing the decoded text would turn
        // an escaped '#' or '?' of the path into a fragment or a query.
        m_loadedUrl = QUrl(url, QUrl::TolerantMode);
        logInfo(QStringLiteral("MainFrameLoadFinished, url=%1").arg(safeUrl(m_loadedUrl.toString())));
        QVariantMap values;
        values.insert(QStringLiteral("mainFrameLoadedUrl"), url);
        values.insert(QStringLiteral("httpCode"), httpStatus);
        updateLoadUrlTrace(VCefLoadUrlTrace::OnMainFrameLoadFinished, values);
        // The stored scroll bar flags are applied again after each main-frame load, so the setting
        // carries over from one page to the next.
        disableScrollBarX(m_scrollBarXDisabled);
        disableScrollBarY(m_scrollBarYDisabled);
        m_errorText = QStringLiteral("ok");
        // A copy: the member goes with the view if a receiver destroys it.
        const QUrl loaded = m_loadedUrl;
        // A false result means this object may be gone, so no member may be touched afterwards.
        // The same holds for each checked emit or trace call in these handlers.
        if (!emitToView(&VxCefWebView::loadFinishedWithCode, loaded, httpStatus))
            return;
        if (!emitToView(&VxCefWebView::loadFinished, true))
            return;
    }
    // Reached for each finished frame, not just the main one, so the stored zoom level is set
    // again when a subframe ends.
    setZoomLevel(m_zoomLevel);
    if (!updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadEnd, QVariantMap()))
        return;
    if (!emitToView(&VxCefWebView::loadFinishedWithDetail, isMainFrame, frameId, decoded, httpStatus))
        return;
    logInfo(QStringLiteral("emit m_public->loadFinishedWithDetail : frameID %1, url %2, isMainFrame %3, httpCode %4")
                .arg(frameId)
                .arg(safeUrl(url))
                .arg(isMainFrame ? 1 : 0)
                .arg(httpStatus));
}

// Each failed frame gives loadError, but only a main-frame failure goes on to change m_errorText
// and report loadFinished(false). A broken subframe therefore does not mark the whole page as
// failed.
void VxCefWebViewPrivate::OnLoadError(bool isMainFrame, qlonglong frameId, const QString &url,
                                      const QString &errorText, int errorCode)
{
    logInfo(QStringLiteral("OnLoadError frameID %1, url %2").arg(frameId).arg(safeUrl(url)));
    if (!updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadError, QVariantMap()))
        return;
    // The emit stands first in the condition so that it runs for subframes as well; the
    // isMainFrame test then only decides whether to continue.
    if (!emitToView(&VxCefWebView::loadError, isMainFrame, frameId, url, errorText, errorCode) || !isMainFrame)
        return;
    // Written before loadFinished(false), so a receiver of that signal finds the text of this
    // failure and not the "ok" of an earlier load.
    m_errorText = errorText;
    emitToView(&VxCefWebView::loadFinished, false);
}

void VxCefWebViewPrivate::OnLoadingStateChange(bool isLoading, bool, bool)
{
    updateLoadUrlTrace(isLoading ? VCefLoadUrlTrace::OnLoadingStateChangeLoading
                                 : VCefLoadUrlTrace::OnLoadingStateChangeLoaded,
                       QVariantMap());
}

void VxCefWebViewPrivate::OnRenderViewReady()
{
    updateLoadUrlTrace(VCefLoadUrlTrace::OnRenderViewReady, QVariantMap());
    // -1 stands for no abnormal end on record; it replaces a status that OnRenderAbnormalTerminate
    // left behind.
    m_renderProcessStatus = -1;
}

// The status is stored before the event is posted and the signal goes out, so receivers that query
// it see the new value. It stays until OnRenderViewReady resets it.
void VxCefWebViewPrivate::OnRenderAbnormalTerminate(int status)
{
    m_renderProcessStatus = status;
    QVariantMap values;
    values.insert(QStringLiteral("terminate_status"), status);
    if (!postWebStateEvent(QStringLiteral("OnRenderAbnormalTerminate"), values))
        return;
    emitToView(&VxCefWebView::renderProcAbnormalTerminate, status);
}

void VxCefWebViewPrivate::OnBeforeBrowser(const QString &url, bool userGesture, bool isRedirect)
{
    QVariantMap values;
    values.insert(QStringLiteral("url"), url);
    updateLoadUrlTrace(isRedirect ? VCefLoadUrlTrace::OnBeforeBrowserRedirectUrl : VCefLoadUrlTrace::OnBeforeBrowser,
                       values);
    emitToView(&VxCefWebView::browserBeforeBrowse, url, userGesture, isRedirect);
}

// The answer travels back through allow, which is the caller's variable. Nothing here assigns it,
// so without a receiver that writes to it the caller's initial value stands.
void VxCefWebViewPrivate::OnBeforeBrowser(bool &allow, const QString &url)
{
    emitToView(&VxCefWebView::beforeBrowser, allow, url);
}

// Bundles the request with this view's app id for the host. As with beforeBrowser, the decision
// comes back through allow, which keeps the caller's value unless a receiver changes it.
void VxCefWebViewPrivate::OnInterceptBrowser(bool &allow, const QString &url, int transitionType, int resourceType,
                                             bool userGesture, bool isRedirect)
{
    VxWebViewInterceptBrowserData data;
    data.appId = m_appId;
    data.url = url;
    data.resourceType = resourceType;
    data.transitionType = transitionType;
    data.isRedirect = isRedirect;
    data.userGesture = userGesture;
    emitToView(&VxCefWebView::interceptBrowser, allow, data);
}

namespace {

// A pop-up browser nobody adopts would stay alive, hidden, for the life of
// the process.
void closeUnadopted(VxCefHandler *handler, const QString &name, const char *why)
{
    VxLoggerLite::writeWarning(kTag, QStringLiteral("pop-up clone %1 not adopted (%2): closed")
                                         .arg(vlog::text(name), QLatin1String(why))
                                         .toStdWString());
    // With a null handler there is no browser to close and the warning is all that happens.
    if (handler)
        handler->CloseBrowser(true);
}

} // namespace

// Walks from the own container to the waiting one, its view and that view's private. A null or a
// view of another type at any step gives false. A true result is what allows
// OnNewBrowserWindowCreated to repeat the same walk without null checks.
bool VxCefWebViewPrivate::cloneContainerWaiting(const QString &name) const
{
    VxCefWebViewContainer *own = m_public->container();
    VxCefWebViewContainer *waiting = own ? own->findClonedContainer(name) : nullptr;
    auto *view = waiting ? qobject_cast<VxCefWebView *>(waiting->webView()) : nullptr;
    const VxCefWebViewPrivate *adopter = view ? view->webViewPrivate() : nullptr;
    // One clone per container, and never into a view that has a browser.
    return adopter && adopter != this && !adopter->m_browser && !adopter->m_adoptedHandler
        && !adopter->creationUnderWay();
}

// Takes one of two routes by name. A clone goes to the container already waiting under that name;
// another pop-up is first offered to the host and then given to a container from the factory.
// Where no taker is found, closeUnadopted ends the browser.
void VxCefWebViewPrivate::OnNewBrowserWindowCreated(VxCefHandler *handler, const QString &name)
{
    invokeDelayedJS();
    if (name.startsWith(kClonePrefix)) {
        if (!cloneContainerWaiting(name)) {
            closeUnadopted(handler, name, "no free container waits for it");
            return;
        }
        // No null checks are needed here, because cloneContainerWaiting has just found each link
        // of this chain. Nothing that could change the containers may be put between the two.
        auto *view = qobject_cast<VxCefWebView *>(m_public->container()->findClonedContainer(name)->webView());
        VxCefWebViewPrivate *adopter = view->webViewPrivate();
        QVariantMap values;
        // Read before setInvokeDelayed(false) below, so the trace records whether the adopter was
        // still in delayed mode when the clone arrived.
        values.insert(QStringLiteral("clone"), adopter->m_invokeDelayed);
        adopter->updateLoadUrlTrace(VCefLoadUrlTrace::OnCloneWebView, values);
        // The view gets its handler before delayed mode is switched off and notify is called, so
        // whatever those calls start finds the adopted browser's handler in place.
        view->setHandler(handler);
        IVxWebView *iface = view;
        iface->setInvokeDelayed(false);
        iface->notify(0);
        return;
    }

    // A receiver that sets this to true has taken charge of the pop-up: the factory is not asked
    // and the browser is not closed here.
    bool handled = false;
    if (!emitToView(&VxCefWebView::checkIsNewBrowserWindowCreated, handled) || handled)
        return;
    IWebViewContainerFactory *factory = m_popupPolicy.containerFactory;
    if (!factory) {
        closeUnadopted(handler, name, "no container factory");
        return;
    }
    QWidget *made = factory->createContainer();
    if (!made) {
        closeUnadopted(handler, name, "the factory made no container");
        return;
    }
    auto *container = qobject_cast<VxWebViewContainer *>(made);
    if (VxAbstractWebViewContainer *p = container ? container->getPrivate() : nullptr) {
        if (auto *view = qobject_cast<VxCefWebView *>(p->webView())) {
            if (VxCefWebViewPrivate *adopter = view->webViewPrivate()) {
                adopter->updateLoadUrlTrace(VCefLoadUrlTrace::OnCloneWebView, QVariantMap());
            }
            view->setHandler(handler);
        }
    }
    // 0 is reported when there is no handler to ask.
    const int disposition = handler ? handler->windowOpenDisposition() : 0;
    emitToView(&VxCefWebView::newBrowserWindowCreated, disposition, container);
}

// Order matters: the off-screen widget closes first, the host is told while m_browser can still
// give its identifier, and only then are the focus record and the browser reference dropped.
// browserClosed comes last, when no browser is held. Without a browser the signal is skipped but
// the cleanup still runs.
void VxCefWebViewPrivate::OnBeforeClose()
{
    if (m_osrEnabled && m_osrView)
        if (auto *widget = qobject_cast<VxCefOsrWidget *>(m_osrView->hasWidget()))
            widget->closeWidget();
    if (m_browser && !emitToView(&VxCefWebView::browserBeforClose, m_browser->GetIdentifier()))
        return;
    dropFocusRecord();
    holdBrowser(nullptr);
    browserClosed();
}

// The script tests the page's full-screen state itself, so Escape on a page that is not full
// screen changes nothing.
void VxCefWebViewPrivate::OnKeyBoardEvent(int modifiers, int keyCode, int type)
{
    // Escape (raw key down, no modifiers) leaves page full screen; the key
    // still goes on to the host.
    if (modifiers == 0 && keyCode == 27 && type == 0)
        invokeMainFrameJS(QStringLiteral("if (document.webkitIsFullScreen) {document.webkitExitFullscreen();}"));
    emitToView(&VxCefWebView::keyBoardEvent, modifiers, keyCode, type);
}

// Watches the mouse so that a drag in the page can move the host window, then forwards the message
// whether or not it was used here.
void VxCefWebViewPrivate::OnChromeWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    // GetKeyState sets the sign bit while a key is held, hence the test for a negative value. The
    // position comes from the cursor, mapped to view coordinates, and not from lParam.
    if (message == 0x0200 && ::GetKeyState(1) < 0)
        m_public->dragMoveWindow(m_public->mapFromGlobal(QCursor::pos()));
    else if (message == 0x0202)
        m_public->setMousePressed(false);
    emitToView(&VxCefWebView::chromeWidgetWinMessage, window, message, wParam, lParam);
}

void VxCefWebViewPrivate::OnChromeRenderWidgetWinMessage(uint window, uint message, uint wParam, uint lParam)
{
    // The flag sits in the high word of wParam: 0x00100001 shifted by 16 gives 0x10 and starts the
    // drag, while 0x00010001 gives 0x1, which the mask rejects.
    if (message == 0x0245 && ((wParam >> 16) & 0x10u))
        m_public->dragMoveWindow(m_public->mapFromGlobal(QCursor::pos()));
    else if (message == 0x0247)
        m_public->setMousePressed(false);
    emitToView(&VxCefWebView::chromeRenderWidgetWinMessage, window, message, wParam, lParam);
}

// With interception on, the host only gets the signal and must change the window itself; otherwise
// the view switches and this signal is not sent from here.
void VxCefWebViewPrivate::OnFullscreenModeChange(bool fullScreen)
{
    if (m_interceptFullScreen) {
        emitToView(&VxCefWebView::fullScreenModeChange, fullScreen);
        return;
    }
    // The parameter hides the method of the same name, so this-> is required for the call.
    this->fullScreen(fullScreen);
}

// The browser is stored before the signal goes out, so a receiver that calls back into the view
// works with the browser that reported the address.
void VxCefWebViewPrivate::OnAddressChange(IJSApiCefBrowser *browser, const QString &url)
{
    holdBrowser(browser);
    emitToView(&VxCefWebView::addressChange, url);
}

void VxCefWebViewPrivate::OnLinkClicked(const QString &url, qlonglong frameId)
{
    logInfo(QStringLiteral("OnLinkClicked"));
    emitToView(&VxCefWebView::linkClicked, url, frameId);
}

void VxCefWebViewPrivate::OnPopupWindow(const QString &url, qlonglong frameId,
                                        VxWebViewWindowOpenDisposition disposition)
{
    logInfo(QStringLiteral("OnPopupWindow"));
    emitToView(&VxCefWebView::popupWindow, url, frameId, int(disposition));
}

void VxCefWebViewPrivate::OnInterceptReliableProtocol(const QString &url)
{
    emitToView(&VxCefWebView::browserInterceptReliableProtocol, url);
}

// handled is the caller's variable, and a receiver sets it to claim the request; untouched, it
// keeps the value the caller gave it.
void VxCefWebViewPrivate::OnOpenURLFromTab(const VxWebViewOpenURLContext &context, bool &handled)
{
    emitToView(&VxCefWebView::openURLFromTab, context, handled);
}

void VxCefWebViewPrivate::OnMainResourceVerificationFailed(const QString &url)
{
    emitToView(&VxCefWebView::mainResourceVerificationFailed, url);
}

void VxCefWebViewPrivate::OnWindowDestroying()
{
    emitToView(&VxCefWebView::windowDestroying);
}

void VxCefWebViewPrivate::OnJavaScriptException(const VxWebViewJavaScriptException &exception)
{
    emitToView(&VxCefWebView::javascriptException, exception);
}

void VxCefWebViewPrivate::OnConsoleMessage(const QString &message, const QString &source, int line)
{
    emitToView(&VxCefWebView::consoleMessage, message, source, line);
}

void VxCefWebViewPrivate::OnFindResult(int identifier, int count, const QRect &selection, int activeMatch,
                                       bool finalUpdate)
{
    emitToView(&VxCefWebView::findResultUpdated, identifier, count, selection, activeMatch, finalUpdate);
}

void VxCefWebViewPrivate::OnPdfPrintFinished(const QString &path, bool ok)
{
    emitToView(&VxCefWebView::pdfPrintFinished, path, ok);
}

void VxCefWebViewPrivate::OnRequestMediaAccessPermission(bool isMainFrame, qlonglong frameId, const QString &origin,
                                                         uint permissions, int requestId)
{
    emitToView(&VxCefWebView::requestMediaAccessPermission, isMainFrame, frameId, origin, permissions, requestId);
}

void VxCefWebViewPrivate::OnDragEnter(const QStringList &files)
{
    emitToView(&VxCefWebView::dragEnter, files);
}

void VxCefWebViewPrivate::OnPreKeyBoardEvent(int modifiers, int keyCode, int type)
{
    emitToView(&VxCefWebView::preKeyBoardEvent, modifiers, keyCode, type);
}

// The callback is shared: a receiver that keeps a copy of the pointer can still use it after this
// call has returned.
void VxCefWebViewPrivate::OnBeforeDownload(const VxWebViewDownloadItem &item, const QString &suggestedName,
                                           QSharedPointer<VxWebViewBeforeDownloadCallback> callback)
{
    emitToView(&VxCefWebView::beforeDownload, item, suggestedName, callback);
}

void VxCefWebViewPrivate::OnDownloadUpdated(const VxWebViewDownloadItem &item,
                                            QSharedPointer<VxWebViewDownloadItemCallback> callback)
{
    emitToView(&VxCefWebView::downloadUpdated, item, callback);
}

void VxCefWebViewPrivate::OnResourceLoadError(const QString &url, int errorCode)
{
    emitToView(&VxCefWebView::resourceLoadError, url, errorCode);
}

// Only the fact that a resource completed matters here. The details are ignored and the load trace
// gets its stage without values.
void VxCefWebViewPrivate::OnResourceLoadComplete(const QString &, int, const QString &, int, int, int,
                                                 const QString &, int, int)
{
    updateLoadUrlTrace(VCefLoadUrlTrace::OnResourceLoadComplete, QVariantMap());
}

void VxCefWebViewPrivate::OnBeforeResourceLoad()
{
    updateLoadUrlTrace(VCefLoadUrlTrace::OnBeforeResourceLoad, QVariantMap());
}

// Calls the view directly instead of emitting a signal. The headers are filled in place in the
// caller's map, so they must be complete when this returns.
void VxCefWebViewPrivate::OnGetCustomHeader(const QUrl &url, QMap<QString, QString> &headers)
{
    m_public->requestCustomHeader(url, headers);
}

void VxCefWebViewPrivate::OnGetCustomHeaderPartial(const QUrl &url, QMap<QString, QString> &headers)
{
    m_public->requestCustomHeaderPartial(url, headers);
}
