/*
 * Gives tests direct reads and writes of a web view's internal fields, so they can set up a state
 * or check one without driving the whole browser. The setters are plain stores that trigger no
 * further work in the view, except holdBrowser(), which goes through the view's own method. The
 * functions take the private object, which dropBrowser() gets from webViewPrivate().
 */
#pragma once
// Reaches into a web view's private part for tests: state the operations
// keep and a browser put in place without the creation path.

#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include "hostapi/iclienthandler.h"
#include "tests/support/helpers.h"

#include <QStringList>

#include <memory>

struct VxCefWebViewPrivateTestAccess {
    // Returns a copy, so a test has to call again to see scripts queued or removed later.
    static QStringList pendingScripts(VxCefWebViewPrivate *p) { return p->m_pendingScripts; }
    // Hands out the held pointer without adding a reference, so it should not be released by the
    // caller.
    static IJSApiCefBrowser *browser(VxCefWebViewPrivate *p) { return p->m_browser.get(); }
    static void holdBrowser(VxCefWebViewPrivate *p, IJSApiCefBrowser *b) { p->holdBrowser(b); }
    static HWND containerWindow(VxCefWebViewPrivate *p) { return p->m_containerWindow; }
    static void setContainerWindow(VxCefWebViewPrivate *p, HWND w) { p->m_containerWindow = w; }
    static void setFullScreen(VxCefWebViewPrivate *p, bool on) { p->m_fullScreen = on; }
    static void setOsrEnabled(VxCefWebViewPrivate *p, bool on) { p->m_osrEnabled = on; }
    static void setUseQOsrWidget(VxCefWebViewPrivate *p, bool on) { p->m_useQOsrWidget = on; }
    static bool fullScreen(VxCefWebViewPrivate *p) { return p->m_fullScreen; }
    static void setAdoptedHandler(VxCefWebViewPrivate *p, bool on) { p->m_adoptedHandler = on; }
    static bool adoptedHandler(VxCefWebViewPrivate *p) { return p->m_adoptedHandler; }
    static bool attachAuthCookies(VxCefWebViewPrivate *p) { return p->m_attachAuthCookies; }
    static void setInterceptFullScreen(VxCefWebViewPrivate *p, bool on) { p->m_interceptFullScreen = on; }
    static void setAppId(VxCefWebViewPrivate *p, const QString &id) { p->m_appId = id; }
    static void setPopupPolicy(VxCefWebViewPrivate *p, const VxWebViewPopupPolicy &policy) { p->m_popupPolicy = policy; }
    static IClientHandler *handler(VxCefWebViewPrivate *p) { return p->m_cefHandler.get(); }
    static bool invokeDelayed(VxCefWebViewPrivate *p) { return p->m_invokeDelayed; }
    static QUrl loadedUrl(VxCefWebViewPrivate *p) { return p->m_loadedUrl; }
    // True means the horizontal scroll bar is disabled, not that it can scroll; scrollY() reads
    // the same way.
    static bool scrollX(VxCefWebViewPrivate *p) { return p->m_scrollBarXDisabled; }
    static bool scrollY(VxCefWebViewPrivate *p) { return p->m_scrollBarYDisabled; }
};

namespace vtest {

using Access = VxCefWebViewPrivateTestAccess;


// Drops the browser the private holds, so a test ends with balanced counts.
inline void dropBrowser(VxCefWebView *view)
{
    // Needs a live view, since the private part is reached through it, so call it before the view
    // is destroyed.
    Access::holdBrowser(view->webViewPrivate(), nullptr);
}

} // namespace vtest
