// Pop-ups and cloned web views.
#include "objectmodel/engine_assert.h"
#include "handler/external_protocol_text.h"
#include "browserhost/temp_window_win.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/log_redact.h"

#include "browserhost/vxqtcefproxy.h"

#include <cmath>

namespace {

// Decides what becomes of a window that a page wants to open: it is cancelled, handed to an
// external protocol, announced to the widget in place of a window, or let through with a new
// handler as a cloned web view. The checks run in a fixed order, and the first that settles the
// matter ends the call. A named clone that a container is waiting for comes ahead of the pop-up
// policy. makeClone() prepares both the new handler and the window settings the engine will use,
// and announces the clone to the opener's proxy.
const QString kClonePrefix = QStringLiteral("zaduzid_vxwebviewcontainer_clone");
// These two dispositions are the ones for which makeClone() keeps the new window from being
// activated.
constexpr int32_t kDispositionNewPopup = 5;
constexpr int32_t kDispositionNewWindow = 6;
constexpr uint32_t kExNoActivate = 0x08000000u;

// Only an existing script context can say no. A missing core, browser or context counts as
// permission.
bool popupAllowedByScript(IJSApiCefBrowser *browser)
{
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    IVJSBrowserContext *context = core && browser ? core->GetBrowserContext(browser->GetIdentifier()) : nullptr;
    return !context || context->IsPopupAllowed();
}

} // namespace

HRESULT VxCefHandler::OnBeforePopup(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &targetUrl,
                                    const QString &targetFrameName, int32_t disposition, bool,
                                    const JSApiPopupFeatures &, JSApiWindowInfo &windowInfo,
                                    IJSApiCefClient **client, JSApiBrowserSettings &, IJSApiCefDictionaryValue **,
                                    bool *, bool *cancel)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnBeforePopup url: %1, target_frame_name: %2")
                                          .arg(vlog::url(targetUrl), vlog::text(targetFrameName))
                                          .toStdWString());
    // Refusal is told through the cancel flag alone; the return code is S_OK either way.
    const auto decide = [cancel](bool cancelled) {
        if (cancel)
            *cancel = cancelled;
        return S_OK;
    };
    const auto clone = [&](bool named) {
        // makeClone() returns a handler whose creation reference belongs to this code, so each
        // path below must either pass it on or release it, exactly once.
        VxCefHandler *made = makeClone(frame, targetUrl, targetFrameName, named, disposition, windowInfo);
        if (client)
            *client = static_cast<IJSApiCefClient *>(made);  // the creation reference goes with it
        else
            static_cast<IJSApiCefClient *>(made)->Release();
        return decide(false);
    };

    const QSharedPointer<VxQtCefProxy> target = proxy();
    // With no living proxy there is nobody to adopt the window, so it is cancelled. The calls on
    // target further down rely on this test.
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive))
        return decide(true);

    // The page picks the name: it makes a named clone only when a container
    // of this widget waits for exactly that name; otherwise the policy
    // decides as for any pop-up.
    if (targetFrameName.startsWith(kClonePrefix, Qt::CaseSensitive)) {
        // A match returns at once, so neither the policy, the external protocols nor the script
        // context is consulted for a clone the widget is already expecting.
        if (target->cloneContainerWaiting(targetFrameName))
            return clone(true);
        VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnBeforePopup: no container waits for %1")
                                              .arg(vlog::text(targetFrameName))
                                              .toStdWString());
    }

    const VxWebViewPopupPolicy policy = target->popupPolicy();
    if (!policy.allowPopups)
        return decide(true);
    // A URL taken by an external protocol needs no window, so the pop-up is cancelled once it has
    // been opened.
    if (openExternalProtocol(targetUrl))
        return decide(true);
    // Here the engine opens nothing; the widget learns the URL, frame and disposition and can act
    // on them itself. A missing frame is reported as id 0.
    if (!policy.openAsClonedWebView) {
        const qlonglong frameId = frame ? qlonglong(frame->GetIdentifier()) : 0;
        vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnPopupWindow", m_logTag, Q_ARG(QString, targetUrl),
                            Q_ARG(qlonglong, frameId),
                            Q_ARG(VxWebViewWindowOpenDisposition, VxWebViewWindowOpenDisposition(disposition)));
        return decide(true);
    }
    // Asked last, and only on the way to an unnamed clone; without the policy's wish the script
    // context has no say.
    if (policy.askScriptContext && !popupAllowedByScript(browser))
        return decide(true);
    return clone(false);
}

// Builds the handler for a cloned view and changes windowInfo in place. The caller owns the
// returned reference.
VxCefHandler *VxCefHandler::makeClone(IJSApiCefFrame *frame, const QString &targetUrl, const QString &frameName,
                                      bool named, int32_t disposition, JSApiWindowInfo &windowInfo)
{
    VxCefHandlerObject *made = VxCefHandlerObject::CreateInstance();
    // Passes the opener as this, with its mode, so Init has to come before the name and focus
    // settings below.
    made->Init(getMode(), true, this, disposition);
    if (named) {
        made->setNewWindowName(frameName.toStdWString());
        // The focus mode is carried inside the frame name. A part that is present but could not be
        // parsed is logged and leaves the new handler's focus mode alone.
        const vxprotocol::FocusPart focus = vxprotocol::focusPartOf(frameName);
        if (focus.present) {
            VxLoggerLite::writeInfo(L"VxCefHandler",
                                    QStringLiteral("clone webview set focus policy: %1").arg(focus.mode).toStdWString());
            if (focus.parsed)
                made->SetFocusMode(focus.mode);
        }
    }

    // Rounded up to whole pixels, so a scale of 1.25 gives a 2 by 2 child window and a scale of
    // 1.0 gives 1 by 1.
    const int side = int(std::ceil(osrDeviceScaleFactor(false, 1.0f)));
    windowInfo.SetAsChild(TempWindowWin::windowHandle(), JSApiRect{0, 0, side, side});
    // Created hidden inside the temporary window and moved by the web view
    // that adopts it: a pop-up or new window must not take the activation.
    if (disposition == kDispositionNewPopup || disposition == kDispositionNewWindow)
        windowInfo.exStyle |= kExNoActivate;
    const QSharedPointer<VxQtCefProxy> target = proxy();
    // Comes after SetAsChild because an off-screen view needs no native child window; the
    // windowless setup has the last word.
    if (target && target->osrEnabled()) {
        windowInfo.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
        windowInfo.SetAsWindowless(nullptr);
    }

    const qlonglong frameId = frame ? qlonglong(frame->GetIdentifier()) : 0;
    // The same slot is told about a pop-up that was not cloned, so the widget hears of both kinds
    // in one place. The call is queued and its result is not checked: the clone is returned either
    // way.
    vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnPopupWindow", m_logTag, Q_ARG(QString, targetUrl),
                        Q_ARG(qlonglong, frameId),
                        Q_ARG(VxWebViewWindowOpenDisposition, VxWebViewWindowOpenDisposition(disposition)));
    return made;
}
