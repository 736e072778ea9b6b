// Cookies, the network proxy and the account component's sign-in of the
// pages: the private's side, on the Qt thread.

#include "webview/vxcefwebview_private.h"

#include "handler/vxcefhandler.h"
#include "hostapi/host_app.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";
const QString kSessionCookie = QStringLiteral("orv_sid");

// Null when no application object exists, so callers test one pointer to cover both start-up and
// shutdown.
vacctoutsdk::VAccountSdkProxy *accountSdk()
{
    return QCoreApplication::instance() ? vcoreAccountSdk() : nullptr;
}

// The signed-in current account, or null.
vacctoutsdk::IAccount *signedInAccount(vacctoutsdk::VAccountSdkProxy *sdk)
{
    vacctoutsdk::IAccount *account = sdk->getAccount(QString());
    return account && account->isLogined() ? account : nullptr;
}

// Runs call on the view's private while it lives, on its thread.
void onPrivate(const QPointer<VxCefWebViewPrivate> &view, std::function<void(VxCefWebViewPrivate *)> call)
{
    if (!view) {
        VxLoggerLite::writeWarning(kTag, L"account function called after its web view went");
        return;
    }
    // On the view's own thread the call runs before this function returns; from another thread it
    // is queued and runs later, so a caller must not count on its effect.
    if (QThread::currentThread() == view->thread()) {
        call(view.data());
        return;
    }
    // The view can go between posting and delivery, so the pointer is tested again on the view's
    // thread, where the call then runs.
    QMetaObject::invokeMethod(
        view.data(), [view, call] { if (view) call(view.data()); }, Qt::QueuedConnection);
}

} // namespace

// When deferCall() takes the call, the lambda holds copies of all three arguments and repeats the
// whole method, so the completion belongs to that later run and must not be called here.
void VxCefWebViewPrivate::setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion)
{
    if (deferCall([=] { setCookie(url, cookie, completion); }))
        return;
    // Answers false at once, so a caller that waits for the completion is not left without one.
    if (!m_cefHandler) {
        if (completion)
            completion(false);
        return;
    }
    m_cefHandler->SetCookie(url, cookie, std::move(completion));
}

// Without a handler the caller hears the neutral answer.
void VxCefWebViewPrivate::retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion)
{
    // Unlike setCookie() this is not deferred. Without a handler the completion runs with an empty
    // list before the method returns.
    if (m_cefHandler)
        m_cefHandler->GetCookie(url, std::move(completion));
    else if (completion)
        completion(QList<QNetworkCookie>());
}

void VxCefWebViewPrivate::deleteCookies(const QString &url, const QString &name, VxWebViewDeleteCookiesCallback completion)
{
    // The neutral answer is 0 deleted cookies, given inside the call.
    if (m_cefHandler)
        m_cefHandler->DeleteCookies(url, name, std::move(completion));
    else if (completion)
        completion(0);
}

void VxCefWebViewPrivate::flushCookieStore(VxWebViewFlushCookiesCallback completion)
{
    if (m_cefHandler)
        m_cefHandler->FlushCookieStore(std::move(completion));
    else if (completion)
        completion();
}

// The value is not kept here: without a handler the call has no effect, and a handler that comes
// later does not learn of it from this method.
void VxCefWebViewPrivate::setHttpCookieEnabled(bool enabled)
{
    if (m_cefHandler)
        m_cefHandler->SetHttpCookieEnabled(enabled);
}

void VxCefWebViewPrivate::clearCookies()
{
    if (m_cefHandler)
        m_cefHandler->clearCookies();
}

void VxCefWebViewPrivate::enableEmptyCookies(bool on)
{
    if (m_cefHandler)
        m_cefHandler->enableEmptyCookies(on);
}

void VxCefWebViewPrivate::setProxy(const QNetworkProxy &proxy)
{
    // Deferred like setCookie(), with a copy of the proxy. Once it does run, a missing handler
    // makes it a silent no-op.
    if (deferCall([=] { setProxy(proxy); }))
        return;
    if (m_cefHandler)
        m_cefHandler->ApplyNetworkProxy(proxy);
}

// Only stored. It is read by tryAttachAuthCookies(), which runs before a creation request and
// again when the browser is attached; setting it to false later does not undo an attachment.
void VxCefWebViewPrivate::setAttachAuthCookies(bool attach) { m_attachAuthCookies = attach; }

vacctoutsdk::IAuthProvider *VxCefWebViewPrivate::getAuthProvider()
{
    vacctoutsdk::VAccountSdkProxy *sdk = accountSdk();
    return sdk ? sdk->getAuthProvider() : nullptr;
}

// Each step of the chain may be null, and the first null one ends it.
vacctoutsdk::IAccountWebHelper *VxCefWebViewPrivate::getAccountWebHelper()
{
    vacctoutsdk::VAccountSdkProxy *sdk = accountSdk();
    vacctoutsdk::IAccountService *service = sdk ? sdk->getAccountService() : nullptr;
    return service ? service->webHelper() : nullptr;
}

// False means that attaching was not asked for or there is no provider; otherwise the provider's
// own answer is returned.
bool VxCefWebViewPrivate::tryAttachAuthCookies()
{
    if (!m_attachAuthCookies)
        return false;
    vacctoutsdk::IAuthProvider *provider = getAuthProvider();
    if (!provider)
        return false;
    // The component may keep the functions; they act on this view only
    // while it lives.
    const QPointer<VxCefWebViewPrivate> self(this);
    // The three functions set a cookie, delete one and run a script in the main frame. Each goes
    // through onPrivate(), so the component may call them from another thread. The cookie calls
    // pass empty completions, so the component hears no result.
    return provider->attachAuthCookies(
        this,
        [self](const QString &url, const QNetworkCookie &cookie) {
            onPrivate(self, [url, cookie](VxCefWebViewPrivate *p) { p->setCookie(url, cookie, VxWebViewSetCookieCallback()); });
        },
        [self](const QString &url, const QString &name) {
            onPrivate(self, [url, name](VxCefWebViewPrivate *p) { p->deleteCookies(url, name, VxWebViewDeleteCookiesCallback()); });
        },
        [self](const QString &script) {
            onPrivate(self, [script](VxCefWebViewPrivate *p) { p->invokeMainFrameJS(script); });
        });
}

// Clears the session cookie only after a real logout: the feature must be on, no switch between
// accounts may be running, and an account object must exist that is not logged in.
void VxCefWebViewPrivate::OnCurrentAccountChanged()
{
    vacctoutsdk::VAccountSdkProxy *sdk = accountSdk();
    if (!sdk)
        return;
    if (!sdk->isEnable(QStringLiteral("ClearCookieAfterLogout")) || sdk->isSwitching())
        return;
    vacctoutsdk::IAccount *account = sdk->getAccount(QString());
    // A missing account object is not taken for a logout.
    if (!account || account->isLogined())
        return;
    // The session cookie of every host, and nothing else: the engine would
    // take an empty URL for all cookies.
    if (m_cefHandler)
        static_cast<VxCefHandler *>(m_cefHandler.get())->deleteCookiesNamed(kSessionCookie);
}

// Answers true once per account identity and remembers it. With account A the first login page
// gives true and the next one false; after a change to account B the first gives true again. The
// checks before the comparison leave m_loginIdentity untouched, so a page that is no login page
// does not use up that one answer.
bool VxCefWebViewPrivate::intercepWebviewLogin(const QString &url)
{
    vacctoutsdk::VAccountSdkProxy *sdk = accountSdk();
    VDomainMgr *domains = QCoreApplication::instance() ? vcoreDomainMgr() : nullptr;
    if (!sdk || !domains)
        return false;
    if (!sdk->isEnable(QStringLiteral("IntercepWebviewLogin")))
        return false;
    vacctoutsdk::IAccount *account = signedInAccount(sdk);
    if (!account)
        return false;
    const QString accountUrl = domains->getAccountUrl();
    // The empty check comes first because an empty account address would reduce the prefix to
    // "/vesplogin" alone.
    if (accountUrl.isEmpty() || !url.startsWith(QStringLiteral("%1/vesplogin").arg(accountUrl)))
        return false;
    QString id;
    account->accountId(&id);
    if (id != m_loginIdentity) {
        reportLoginFail(true, url);
        m_loginIdentity = id;
        return true;
    }
    VxLoggerLite::writeInfo(kTag, L"intercepWebviewLogin already intercep");
    // The repeated case reports the view's own address, not the one that was just asked about.
    reportLoginFail(false, m_url.get().toString());
    return false;
}

void VxCefWebViewPrivate::reportLoginFail(bool result, const QString &url)
{
    vacctoutsdk::VAccountSdkProxy *sdk = accountSdk();
    vacctoutsdk::IAccountService *service = sdk ? sdk->getAccountService() : nullptr;
    vacctoutsdk::IAccountEventReporter *reporter = service ? service->eventReporter() : nullptr;
    // The event is dropped when the component, its service or its reporter is missing; the
    // caller's answer does not depend on it.
    if (!reporter)
        return;
    QVariantMap values;
    values.insert(QStringLiteral("webview_url"), url);
    values.insert(QStringLiteral("result"), result ? QStringLiteral("1") : QStringLiteral("0"));
    reporter->reportEvent(QStringLiteral("account_webview_loginfail"), values, 0);
}
