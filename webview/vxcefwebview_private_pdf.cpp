// Printing the page into a PDF file. The engine writes the file and tells a
// callback object: one of our own that hands the result to the caller's
// function, or the client handler, whose answer becomes pdfPrintFinished.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "handler/vxcefpdfprintcallback.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QDir>

namespace {

const wchar_t kTag[] = L"VxCefWebViewPrivate";

// Field by field by name: the two records order them differently.
JSApiPdfPrintSettings toEngineSettings(const VxWebViewPdfPrintSettings &s)
{
    JSApiPdfPrintSettings r;
    r.headerFooterTitle = s.headerFooterTitle;
    r.headerFooterUrl = s.headerFooterUrl;
    r.pageWidth = s.pageWidth;
    r.pageHeight = s.pageHeight;
    r.marginTop = s.marginTop;
    r.marginRight = s.marginRight;
    r.marginBottom = s.marginBottom;
    r.marginLeft = s.marginLeft;
    r.scaleFactor = s.scaleFactor;
    r.marginType = s.marginType;
    r.landscape = s.landscape ? 1 : 0;
    r.headerFooterEnabled = s.headerFooterEnabled ? 1 : 0;
    r.selectionOnly = s.selectionOnly ? 1 : 0;
    r.backgroundsEnabled = s.backgroundsEnabled ? 1 : 0;
    return r;
}

// The engine is given only a full path: a relative one would land wherever
// its process happens to stand, and one with a NUL would be cut there, so
// another file would be written and reported as printed.
bool acceptablePath(const QString &path)
{
    if (!path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(0)))
        return true;
    VxLoggerLite::writeWarning(kTag, QStringLiteral("printToPdf refused, not an absolute path or it holds a NUL: %1")
                                         .arg(vlog::text(path))
                                         .toStdWString());
    return false;
}

qz_stdptr<IJSApiCefBrowserHost> hostOf(const qz_stdptr<IJSApiCefBrowser> &browser)
{
    qz_stdptr<IJSApiCefBrowserHost> host;
    if (browser)
        browser->GetHost(host.receive());
    return host;
}

} // namespace

void VxCefWebViewPrivate::printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path,
                                     VxWebViewPdfPrintCallback callback)
{
    vbase::qz_comptr<IJSApiCefPdfPrintCallback> printCallback;
    if (callback) {
        VxCefPdfPrintCallbackObject *object = VxCefPdfPrintCallbackObject::CreateInstance();
        if (object) {
            object->setCallback(callback);
            object->setPath(path);
        }
        printCallback = vbase::adoptRef<IJSApiCefPdfPrintCallback>(object);
    }
    const qz_stdptr<IJSApiCefBrowserHost> host = acceptablePath(path) ? hostOf(m_browser) : nullptr;
    if (!host) {
        // Refused, or nothing to print: the function still hears of it once,
        // later, on this thread.
        if (printCallback)
            printCallback->OnPdfPrintFinished(path, false);
        return;
    }
    host->PrintToPDF(path, toEngineSettings(settings), printCallback.get());
}

void VxCefWebViewPrivate::printToPdf(const QString &path)
{
    if (!acceptablePath(path)) {
        // Reported the way the engine's answer is, through the proxy.
        vxcef::invokeQueued(m_proxy.data(), "OnPdfPrintFinished", kTag, Q_ARG(QString, path),
                            Q_ARG(bool, false));
        return;
    }
    const qz_stdptr<IJSApiCefBrowserHost> host = hostOf(m_browser);
    if (!host)
        return;
    JSApiPdfPrintSettings record;
    record.backgroundsEnabled = 1;
    const vbase::qz_comptr<IJSApiCefPdfPrintCallback> handler(m_cefHandler.get());
    host->PrintToPDF(path, record, handler.get());
}
