// Operations of the private part whose bodies are not built yet. Each says
// so in the log and answers the neutral value of its type; none acts.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"

#include "hostapi/vxloggerlite.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"

#include <QEvent>
#include <QNetworkCookie>
#include <QPoint>
#include <QRect>
#include <QString>

namespace {

void notAvailableYet(const wchar_t *operation)
{
    VxLoggerLite::writeWarning(L"VxCefWebViewPrivate",
                               QStringLiteral("%1 is not available yet")
                                   .arg(QString::fromWCharArray(operation))
                                   .toStdWString());
}

} // namespace





bool VxCefWebViewPrivate::nativeEvent(void *, long *)
{
    notAvailableYet(L"nativeEvent");
    return false;
}

int VxCefWebViewPrivate::getPostLoadUrlTraceRate(const QString &)
{
    notAvailableYet(L"getPostLoadUrlTraceRate");
    return 0;
}



// ---- Callback targets reached through the proxy ----

