// Renderer messages and script queries.
#include "browserhost/vxqtcefproxy.h"
#include "handler/renderer_messages.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"
#include "hostapi/host_app.h"
#include "hostapi/osr_target.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_assert.h"
#include "objectmodel/log_redact.h"

#include <QCoreApplication>

// Sorts messages coming from the renderer by kind and passes script queries on to the web view's
// proxy. Exceptions and queries are queued to the proxy, focus notices go to the off-screen
// handler, and account calls are answered during the call once their sending page has been
// checked. For messages, the outcome the engine acts on travels through the handled flag, while a
// query reports it through its return value. Both entry points must run on the engine's UI thread,
// and both read the proxy anew on each call because it may be gone.
HRESULT VxCefHandler::OnProcessMessageReceived(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                               const int32_t &, IJSApiCefProcessMessage *message,
                                               bool *handled)
{
    vxRequireUIThread();
    // Returns before the flag is written, so the caller's handled value stays as it was.
    if (!browser || !message)
        return S_FALSE;
    // The caller may pass no flag; every later exit goes through this helper so that the null test
    // stands in one place.
    const auto answer = [handled](bool value) {
        if (handled)
            *handled = value;
    };
    const QString name = message->GetName();
    // Stays null until a branch asks for the list, so each use below has to cope with a null list.
    vbase::qz_comptr<IJSApiCefListValue> arguments;

    switch (VRendererMessages::kind(name)) {
    case VRendererMessages::Kind::ScriptException:
        message->GetArgumentList(arguments.receive());
        // The message counts as handled even when the exception could not be queued, because the
        // helper returns nothing.
        notifyJavaScriptException(arguments.get());
        answer(true);
        return S_OK;

    case VRendererMessages::Kind::FocusedNode:
        // Only an off-screen view shows its own input method; either way
        // the engine keeps handling the message.
        if (IOsrTargetHandler *osr = osrHandler()) {
            message->GetArgumentList(arguments.receive());
            // A missing list is reported as false, the same as a first argument of false.
            osr->OnFocusedNodeChanged(browser, arguments && arguments->GetBool(0));
        }
        answer(false);
        return S_OK;

    case VRendererMessages::Kind::AccountApi: {
        vacctoutsdk::IAccountApiHandler *accountHandler = accountApiHandler();
        if (!accountHandler) {
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("OnProcessMessageReceived: no account handler for %1")
                                                     .arg(vlog::text(name))
                                                     .toStdWString());
            // The only branch that pairs an unhandled message with a failure code; a refused
            // sender below gets S_OK instead.
            answer(false);
            return E_FAIL;
        }
        // Only the account pages speak for the account.
        const QString frameUrl = frame ? frame->GetURL() : QString();
        VDomainMgr *domains = vcoreDomainMgr();
        const QString accountUrl = domains ? domains->getAccountUrl() : QString();
        // A missing frame or domain manager reaches this test as an empty string. The test must
        // stay ahead of the argument list and the handler call, so that a refused page gets
        // neither the view's address nor an account action.
        if (!VRendererMessages::isAccountSender(frameUrl, accountUrl)) {
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("OnProcessMessageReceived: %1 refused from %2")
                                                     .arg(vlog::text(name), vlog::url(frameUrl))
                                                     .toStdWString());
            answer(false);
            return S_OK;
        }
        message->GetArgumentList(arguments.receive());
        const QSharedPointer<VxQtCefProxy> target = proxy();
        const quintptr privateAddress = target ? target->webViewPrivateAddress() : 0;
        // Writing at index GetSize() appends: with two arguments the address becomes the third, at
        // index 2, as decimal text. It has to happen before handleMessage, which is given the
        // message and not this list. Without a proxy or an address nothing is appended, so the
        // handler can see a shorter list.
        if (arguments && privateAddress)
            arguments->SetString(arguments->GetSize(), QString::number(privateAddress));
        answer(accountHandler->handleMessage(browser, frame, message));
        return S_OK;
    }

    case VRendererMessages::Kind::Other:
        break;
    }
    answer(false);
    return S_OK;
}

// Walks from the SDK proxy to its service and on to the handler, giving null as soon as one step
// is missing. The pointer is handed out without a reference being taken here, so callers use it at
// once and do not keep it.
vacctoutsdk::IAccountApiHandler *VxCefHandler::accountApiHandler()
{
    // The SDK is not asked at all while no application object exists, as during late shutdown.
    if (!QCoreApplication::instance())
        return nullptr;
    vacctoutsdk::VAccountSdkProxy *sdk = vcoreAccountSdk();
    if (!sdk)
        return nullptr;
    vacctoutsdk::IAccountService *service = sdk->getAccountService();
    return service ? service->internalApiHandler() : nullptr;
}

void VxCefHandler::notifyJavaScriptException(IJSApiCefListValue *arguments)
{
    // The list is decoded into a value now, so the queued call does not depend on the message's
    // list still existing.
    const VxWebViewJavaScriptException exception = VRendererMessages::exceptionFromList(arguments);
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnJavaScriptException", m_logTag,
                        Q_ARG(VxWebViewJavaScriptException, exception));
}

// Returns 1 only when the query was queued together with its callback, and 0 in every other case.
// Both values pass SUCCEEDED(), so a caller has to compare the number itself.
HRESULT VxCefHandler::OnQuery(IJSApiCefBrowser *, IJSApiCefFrame *, int64_t, const QString &request, bool,
                              IJSApiCefCallback *callback)
{
    vxRequireUIThread();
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target)
        return 0;
    if (!callback) {
        // Logs only the length of the query, which keeps the page's text out of the log.
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("OnQuery: query of %1 characters without a callback")
                                                 .arg(request.size())
                                                 .toStdWString());
        return 0;
    }
    // The invocation keeps its own copy of the reference until the slot ran.
    CefCallbackRefPtr held(callback);
    if (!vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnJSQuery", m_logTag, Q_ARG(QString, request),
                             Q_ARG(CefCallbackRefPtr, held)))
        return 0;
    return 1;
}
