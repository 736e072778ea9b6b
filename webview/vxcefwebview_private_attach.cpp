// Attaching the engine's browser: keep it, place its native window inside
// the widget's window tree (or full screen), replay the scripts that waited
// for it and tell the host. Also the adoption of a pop-up clone's handler
// and the loss of the browser after an engine exception.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/dcinfo.h"
#include "hostapi/jsapiclient.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vxloggerlite.h"
#include "platform/win32.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"

#include <QApplication>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

constexpr int kStyle = -16;   // GWL_STYLE
constexpr int kExStyle = -20; // GWL_EXSTYLE
constexpr UINT kRootAncestor = 2;
constexpr LONG_PTR kChildVisibleClip = 0x56000000;  // child, visible, clip siblings and children
constexpr LONG_PTR kFrameBits = 0x00C70000;         // caption, thick frame, minimize and maximize boxes
constexpr LONG_PTR kFullScreenBrowserStyle = 0x10000080;
constexpr UINT kAttachPosFlags = 0x210;             // no activate, no owner z-order
constexpr UINT kShowWindowFlag = 0x40;
constexpr DWORD kInvalidParameter = 87;
constexpr LONG_PTR kTopmostExStyle = 0x8;

HWND topWindow() { return reinterpret_cast<HWND>(static_cast<intptr_t>(0)); }
HWND topmostWindow() { return reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }

void logInfo(const QString &message)
{
    VxLoggerLite::writeInfo(kTag, message.toStdWString());
}

// SetParent answers the previous parent, which may be null on success too.
bool reparent(HWND window, HWND parent)
{
    ::SetLastError(0);
    if (::SetParent(window, parent))
        return true;
    // Reached only on a null answer. It counts as success while the code cleared above is still 0;
    // without that clearing, an error left by an earlier call would read as a failure here. After
    // false the caller can still fetch the reason with GetLastError.
    return ::GetLastError() == 0;
}

// Clears before it sets, so a bit named in both masks ends up set, and bits in neither are kept.
// Taking kFrameBits off 0x00CF0000 and adding kChildVisibleClip gives 0x56080000: the system menu
// bit 0x00080000 survives. A clear of 0 only adds bits.
void setStyle(HWND window, LONG_PTR clear, LONG_PTR set)
{
    const LONG_PTR style = ::GetWindowLongPtrA(window, kStyle);
    ::SetWindowLongPtrA(window, kStyle, (style & ~clear) | set);
}

// Keeps the low 32 bits for the log and the event. Windows handles carry no more than 32
// significant bits, also in a 64-bit process.
qint32 asInt32(HWND window)
{
    return qint32(reinterpret_cast<intptr_t>(window));
}

// 1 when the process token is in the built-in Administrators group; 0 also
// when either call fails.
int processIsAdmin()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                    0, 0, 0, &administrators))
        return 0;
    BOOL member = FALSE;
    // A failed check counts as not being a member. The null token stands for the one the calling
    // thread runs under, and only an enabled group counts, so an administrator's process that is
    // not elevated gives 0.
    if (!::CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    ::FreeSid(administrators);
    return member ? 1 : 0;
}

} // namespace

// The order matters: end the request, hold the browser, place the windows, then replay scripts and
// emit, so that receivers find a view that is already in place. A request released by
// creationEnded() is only queued and runs after this method. Without a browser the host stays null
// and the placement is skipped, but the scripts, the cookies and the signals still have their
// turn.
void VxCefWebViewPrivate::OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser)
{
    // A notice without a browser (notify(0) asked before the engine answered)
    // ends no request: sending the kept one then made a second browser that
    // took the first one's place in the handler, which never closed it.
    if (browser)
        creationEnded();
    holdBrowser(browser.get());
    qz_stdptr<IJSApiCefBrowserHost> host;
    if (m_browser)
        m_browser->GetHost(host.receive());

    logInfo(QStringLiteral("OnBrowserCreated"));
    updateLoadUrlTrace(VCefLoadUrlTrace::OnCreateBrowser, QVariantMap());

    if (host) {
        HWND container = m_containerWindow;
        HWND browserWindow = host->GetWindowHandle();
        // Full screen splits the two windows: the container goes into the widget as a plain child,
        // while the browser window leaves the tree and becomes a top-level window over the
        // desktop.
        if (m_fullScreen) {
            const QRect rect = m_public->rect();
            ::SetParent(container, reinterpret_cast<HWND>(getWinId()));
            ::SetWindowPos(container, topWindow(), 0, 0, rect.width(), rect.height(), kAttachPosFlags);
            setStyle(container, kFrameBits, kChildVisibleClip);
            if (browserWindow) {
                ::SetParent(browserWindow, nullptr);
                // The desktop rectangle starts at 0,0, so its right and bottom serve directly as
                // width and height, for instance 1920 and 1080.
                RECT desktop{};
                ::GetWindowRect(::GetDesktopWindow(), &desktop);
                ::SetWindowLongPtrA(browserWindow, kStyle, kFullScreenBrowserStyle);
                ::SetWindowPos(browserWindow, topWindow(), 0, 0, desktop.right, desktop.bottom, kShowWindowFlag);
            }
        } else if (!m_osrEnabled) {
            // Comes before the rectangle is read, so the native windows get the final size.
            // Without the attribute the view is resized to the size it already has, which changes
            // nothing.
            if (QWidget *parent = m_public->parentWidget())
                m_public->resize((m_attributes & VxWebViewAttr_ResizeToParentOnCreate) ? parent->size()
                                                                                      : m_public->size());
            const QRect rect = m_public->rect();
            const HWND parent = reinterpret_cast<HWND>(getWinId());
            // A browser requested by this view was created with the container as its parent, so
            // only the container has to move into the widget. An adopted handler brings a browser
            // window that hangs elsewhere, so there both windows are moved.
            if (!m_adoptedHandler) {
                if (!reparent(container, parent)) {
                    // Fetched before anything else, since each of the following window calls may
                    // overwrite the thread's last error.
                    const DWORD error = ::GetLastError();
                    const LONG_PTR style = ::GetWindowLongPtrA(parent, kStyle);
                    const LONG_PTR exStyle = ::GetWindowLongPtrA(parent, kExStyle);
                    // The topmost bit is looked up on the root window, because the widget's own
                    // window may be a child that does not carry it.
                    const LONG_PTR topExStyle = ::GetWindowLongPtrA(::GetAncestor(parent, kRootAncestor), kExStyle);
                    const int admin = processIsAdmin();
                    logInfo(QStringLiteral("OnBrowserCreated_setParent_status_%1_parentWinId_%2_windowStyle_%3_"
                                           "windowExStyle_%4_topLevelWindowExStyle_%5_isAdmin_%6")
                                .arg(error)
                                .arg(asInt32(parent))
                                .arg(qint64(style))
                                .arg(qint64(exStyle))
                                .arg(qint64(topExStyle))
                                .arg(admin));
                    QHash<QString, QString> event;
                    event.insert(QStringLiteral("errorcode"), QString::number(error));
                    event.insert(QStringLiteral("parentwinid"), QString::number(asInt32(parent)));
                    postDcGeneralEvent(QStringLiteral("zaduzid_createbrowser_setparent"), event);
                    // One case is tried again: an invalid-parameter error while the root window is
                    // topmost. The container is made topmost as well before the second attempt;
                    // other errors are only logged and reported.
                    if (error == kInvalidParameter && (topExStyle & kTopmostExStyle)) {
                        ::SetWindowPos(container, topmostWindow(), 0, 0, rect.width(), rect.height(),
                                       kAttachPosFlags);
                        if (!reparent(container, parent))
                            logInfo(QStringLiteral("OnBrowserCreated_setParent_retry_status_%1_parentWinId_%2")
                                        .arg(::GetLastError())
                                        .arg(asInt32(parent)));
                    }
                }
                // Placed whatever the re-parenting gave.
                ::SetWindowPos(container, topWindow(), 0, 0, rect.width(), rect.height(), kAttachPosFlags);
                setStyle(container, 0, kChildVisibleClip);
                // Sizes the browser window by the same route as a later resize, so both get the
                // same extra pixels. It has no effect while the browser has no host.
                updateContainerGeometry(QPoint(0, 0), rect.size(), int(kAttachPosFlags));
                // Without the caption and sizing frame the browser window fills the container as a
                // plain child.
                setStyle(browserWindow, kFrameBits, kChildVisibleClip);
            } else {
                // The browser window was made under the handler's hidden
                // temporary window.
                ::SetParent(browserWindow, container);
                // The browser window is already inside the container at this point, so moving the
                // container takes both into the widget. A failure is only logged and the placement
                // goes on.
                if (!reparent(container, parent))
                    VxLoggerLite::writeError(
                        kTag, QStringLiteral("OnBrowserCreated setParent faild! parent:%1 child:%2 lastErr:%3")
                                  .arg(quint64(reinterpret_cast<uintptr_t>(parent)))
                                  .arg(quint64(reinterpret_cast<uintptr_t>(container)))
                                  .arg(::GetLastError())
                                  .toStdWString());
                ::SetWindowPos(container, topWindow(), 0, 0, rect.width(), rect.height(), kAttachPosFlags);
                setStyle(container, 0, kChildVisibleClip);
                ::SetWindowPos(browserWindow, topWindow(), 0, 0, rect.width(), rect.height(), kAttachPosFlags);
                setStyle(browserWindow, kFrameBits, kChildVisibleClip);

                QWidget *active = QApplication::activeWindow();
                if (!active) {
                    // With no active Qt window, the view is activated only if this thread's active
                    // window is the handler's temporary one. Otherwise the activation stays where
                    // it is.
                    HWND temp = m_cefHandler ? m_cefHandler->getTempWindowHandle() : nullptr;
                    if (temp && ::GetActiveWindow() == temp)
                        m_public->activateWindow();
                } else {
                    // Qt's active window is compared with the native one. If they differ, for
                    // instance because the native activation lies on the temporary window, the
                    // view is activated.
                    HWND activeId = active->isWindow() ? reinterpret_cast<HWND>(active->winId()) : nullptr;
                    if (activeId != ::GetActiveWindow())
                        m_public->activateWindow();
                }
            }
        }
    }

    // Done in every mode and also without a browser: the container is detached and put under the
    // widget's own window again, whatever parent the branches above left it with.
    if (m_containerWindow) {
        ::SetParent(m_containerWindow, nullptr);
        ::SetParent(m_containerWindow, reinterpret_cast<HWND>(m_public->winId()));
    }

    invokeDelayedJS();
    tryAttachAuthCookies();

    // A receiver may delete the view while a signal runs. After a false answer the method returns
    // at once and touches no member again; the same holds for the second signal, which carries 0
    // when there is no browser.
    if (!emitToView(&VxCefWebView::browserCreated))
        return;
    if (!emitToView(&VxCefWebView::sigBrowserCreated, m_browser ? m_browser->GetIdentifier() : 0))
        return;
    // After the signals: a policy a receiver set reaches the browser either way.
    sendPopupPolicyToBrowser();

    // The host is fetched afresh instead of reusing the one from above, since a receiver of the
    // signals may have replaced or dropped the browser. Off-screen browsers and hidden views are
    // left out.
    if (!m_osrEnabled && m_browser && m_public->isVisible()) {
        qz_stdptr<IJSApiCefBrowserHost> again;
        m_browser->GetHost(again.receive());
        if (again)
            again->SetWindowVisibility(true);
    }
}

// Makes this view use a handler that already exists. The mark m_adoptedHandler has two effects
// later: initBrowser() sends a notice instead of requesting a browser, and OnBrowserCreated() also
// moves the browser window out of its temporary parent.
void VxCefWebViewPrivate::setHandler(VxCefHandler *handler)
{
    logInfo(QStringLiteral("setHandler, m_cefHandler %1, new CefHandler %2")
                .arg(quint64(reinterpret_cast<uintptr_t>(m_cefHandler.get())))
                .arg(quint64(reinterpret_cast<uintptr_t>(handler))));
    if (!handler) {
        VxLoggerLite::writeWarning(kTag, L"setHandler: no handler given, the current one stays");
        return;
    }
    m_cefHandler = static_cast<IClientHandler *>(handler);
    m_cefHandler->SetQtCefProxy(m_proxy);
    m_adoptedHandler = true;
    // The handler may have no browser yet, in which case a null pointer is passed on. The proxy is
    // then given what this object holds, so that both refer to the same browser.
    qz_stdptr<IJSApiCefBrowser> browser;
    m_cefHandler->GetBrowser(browser.receive());
    holdBrowser(browser.get());
    if (m_proxy)
        m_proxy->SetBrowser(m_browser.get());
}

// Counts the failure as the end of the request, so one that was kept meanwhile still gets its
// turn. It is only queued, so it runs after the browser has been let go and the container hidden.
void VxCefWebViewPrivate::onBrowserException(int code)
{
    creationEnded();
    holdBrowser(nullptr);
    hideContainerWindow();
    QVariantMap values;
    values.insert(QStringLiteral("exception_code"), code);
    // On false the method stops before it uses m_public.
    if (!postWebStateEvent(QStringLiteral("OnBrowserException"), values))
        return;
    m_public->handleBrowserException(code);
}

void VxCefWebViewPrivate::postDcGeneralEvent(const QString &name, const QHash<QString, QString> &values)
{
    // Without an application object or its info object the event is dropped silently, so callers
    // need no check of their own.
    VCoreApplication *app = vcoreApp(QCoreApplication::instance());
    if (!app)
        return;
    if (VDcInfoC *dc = app->getDcInfo())
        dc->postGeneralEvent(name, values, 0, 0, VDcProbability_1, true);
}
