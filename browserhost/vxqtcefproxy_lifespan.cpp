/*
 * Keeps the proxy's stored browser in step with the browser's life and tells the private about
 * each stage. Creation stores the browser first and then announces it, while closing and
 * exceptions reset it before the private hears of them. When creation finishes after the private
 * has gone, the browsers are force-closed here instead.
 */
#include "browserhost/vxqtcefproxy.h"

#include "hostapi/vxloggerlite.h"
#include "webview/vxcefwebview_private.h"

#include <QString>

namespace {

QString hexAddress(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

} // namespace

void VxQtCefProxy::OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser)
{
    VxCefWebViewPrivate *p = alivePrivate();
    if (!p) {
        // Nobody will ever show this browser: close it, with what the proxy
        // still holds, and destroy the container it was meant for.
        qz_stdptr<IJSApiCefBrowser> held;
        HWND parent = nullptr;
        {
            // Only the copying is done under the lock; the close calls and DestroyWindow below run
            // without m_browserMutex.
            std::lock_guard<std::mutex> lock(m_browserMutex);
            held = m_browser;
            parent = m_parentWindow;
            // The window is taken over only along with a held browser; clearing the field keeps a
            // later orphaned creation from destroying it twice.
            if (held)
                m_parentWindow = nullptr;
        }
        auto forceClose = [](IJSApiCefBrowser *b) {
            qz_stdptr<IJSApiCefBrowserHost> host;
            b->GetHost(host.receive());
            if (host)
                host->CloseBrowser(true);
        };
        if (held) {
            forceClose(held.get());
            if (parent)
                ::DestroyWindow(parent);
        }
        // The browser just created is as orphaned as the held one.
        if (browser && (!held || !held->IsSame(browser.get())))
            forceClose(browser.get());
        return;
    }
    SetBrowser(browser.get());
    VxLoggerLite::writeInfo(m_tag, QStringLiteral("SetBrowser 0x%1").arg(hexAddress(browser.get())).toStdWString());
    p->OnBrowserCreated(this->browser());
}

void VxQtCefProxy::OnNewBrowserWindowCreated(VxCefHandlerPtr handler, QString windowName)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnNewBrowserWindowCreated(handler, windowName);
}

void VxQtCefProxy::OnWindowDestroying()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnWindowDestroying();
}

void VxQtCefProxy::OnBeforeClose()
{
    VxLoggerLite::writeInfo(m_tag, L"VxQtCefProxy::OnBeforeClose");
    // Outside the alive check, so the browser is reset even when no private is left.
    SetBrowser(nullptr);
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeClose();
}

void VxQtCefProxy::OnBrowserException(int code)
{
    SetBrowser(nullptr);
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->onBrowserException(code);
}
