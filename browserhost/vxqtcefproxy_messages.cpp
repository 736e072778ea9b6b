#include "browserhost/vxqtcefproxy.h"

#include "hostapi/ilumjscore.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnJSQuery(QString request, CefCallbackRefPtr callback)
{
    // Not tied to the private: a query still reaches the script core after
    // the widget is gone.
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    if (!core) {
        // Nobody will answer it: the page hears the refusal instead of
        // waiting for ever.
        VxLoggerLite::writeWarning(m_tag, QStringLiteral("OnJSQuery: no script core, query of %1 characters "
                                                         "cancelled")
                                              .arg(request.size())
                                              .toStdWString());
        if (callback)
            callback->Cancel();
        return;
    }
    core->HandleJSQuery(m_jsObject.data(), callback.get(), request);
}

void VxQtCefProxy::OnJavaScriptException(VxWebViewJavaScriptException exception)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnJavaScriptException(exception);
}
