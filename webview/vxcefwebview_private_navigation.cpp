// Navigation and main-frame scripts. Loads, scripts and stop follow the
// call-now-or-post rule towards engine thread 0; the rest call the engine
// object at once. Logs carry URLs without query and scripts by length.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/log_redact.h"
#include "hostapi/cef_objects.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_call.h"

#include <QByteArray>
#include <QMap>
#include <QUrl>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

void logInfo(const QString &message)
{
    VxLoggerLite::writeInfo(kTag, message.toStdWString());
}

QString safeUrl(const QString &url)
{
    return vlog::url(url);
}

// A single-quoted script literal of text.
QString scriptStringLiteral(const QString &text)
{
    // The two extra characters are the surrounding quotes; escapes make the string grow beyond
    // this. For example, it's comes out as 'it\'s', and a lone backslash as two.
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        // These two separators count as line ends in older JavaScript, where a raw one inside a
        // literal is a syntax error.
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        // The loop goes by UTF-16 unit, so both halves of a surrogate pair pass through here
        // unchanged and in order.
        default: out += c; break;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// Gives null for a null browser as well as for a browser without a main frame, so callers need a
// single check for both.
qz_stdptr<IJSApiCefFrame> mainFrameOf(IJSApiCefBrowser *browser)
{
    qz_stdptr<IJSApiCefFrame> frame;
    if (browser)
        browser->GetMainFrame(frame.receive());
    return frame;
}

// Used when a call could be neither made nor posted. The operation is not queued or tried again.
void warnNoEngine(const char *operation)
{
    VxLoggerLite::writeWarning(kTag, QStringLiteral("%1: no engine service, dropped")
                                         .arg(QLatin1String(operation))
                                         .toStdWString());
}

} // namespace

void VxCefWebViewPrivate::storeMainUrl(const QString &url)
{
    // Percent escapes are decoded before parsing, so a%20b is kept as a b. Only this stored copy
    // is decoded; the engine is given the caller's string.
    m_url = QUrl(QUrl::fromPercentEncoding(url.toUtf8()), QUrl::TolerantMode);
}

// The flag is derived from the pointer right after the assignment, so a null browser clears both.
// Keep the two writes together.
void VxCefWebViewPrivate::holdBrowser(IJSApiCefBrowser *browser)
{
    m_browser = browser;
    m_hasBrowser = bool(m_browser);
}

void VxCefWebViewPrivate::navigate(const QString &url)
{
    logInfo(QStringLiteral("navigate :") + safeUrl(url));
    // Stored before the browser check, so getMainUrl reports the requested address even when the
    // load cannot start yet.
    storeMainUrl(url);
    if (!m_browser) {
        logInfo(QStringLiteral("navigate: browser or frame not ready"));
        return;
    }
    qz_stdptr<IJSApiCefFrame> frame = mainFrameOf(m_browser);
    if (!frame)
        return;
    // Away from the engine's UI thread the plain load is posted and the method ends, so the header
    // lookup below runs on that thread only.
    if (!JSApiCef::currentlyOn(JSApiCef::TID_UI)) {
        // A posted load carries no custom headers.
        if (!JSApiCef::postToThread(JSApiCef::TID_UI, 0, &IJSApiCefFrame::LoadURL, frame, url))
            warnNoEngine("navigate");
        return;
    }
    // The conversion yields null when the frame does not offer the extended interface; the load
    // then goes out plain, without asking for headers.
    const vbase::qz_comptr<IJSApiCefFrameExt> extension(frame.get());
    if (!extension) {
        frame->LoadURL(url);
        return;
    }
    QMap<QString, QString> headers;
    // Without a proxy the map stays empty and the load still takes the extended call.
    if (m_proxy)
        m_proxy->OnGetCustomHeader(QUrl(url, QUrl::TolerantMode), headers);
    JSApiFrameHeaderMap headerMap;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        headerMap.emplace(it.key().toStdU16String(), it.value().toStdU16String());
    extension->LoadURLWithHeaders(url, headerMap);
}

// With the extension the load is made at once on the calling thread. Otherwise the frame is looked
// up by id and the load is called or posted, and m_url changes only if that frame is the main one.
void VxCefWebViewPrivate::navigate(const QString &url, qint64 frameId)
{
    logInfo(QStringLiteral("navigate :%1, %2").arg(safeUrl(url)).arg(frameId));
    // The browser extension loads any frame by id; the main URL stays.
    const vbase::qz_comptr<IJSApiCefBrowserExt> extension(m_browser.get());
    if (extension) {
        extension->LoadURLInFrame(url, frameId);
        return;
    }
    qz_stdptr<IJSApiCefFrame> frame;
    if (m_browser)
        m_browser->GetFrameByIdentifier(frameId, frame.receive());
    if (!frame) {
        logInfo(QStringLiteral("navigate: browser not ready"));
        return;
    }
    if (frame->IsMain())
        storeMainUrl(url);
    if (!JSApiCef::callOrPost(JSApiCef::TID_UI, &IJSApiCefFrame::LoadURL, frame, url))
        warnNoEngine("navigate");
}

// Builds a POST request from the headers and body parts and loads it in the main frame on the
// calling thread. It is filled completely before LoadRequest.
void VxCefWebViewPrivate::navigateRequest(const QString &url, const QMap<QString, QString> &headers,
                                          const QList<QByteArray> &postData)
{
    logInfo(QStringLiteral("navigateRequest :") + safeUrl(url));
    storeMainUrl(url);
    IJSApiCefService *service = GetJSApiCefService();
    if (!service) {
        warnNoEngine("navigateRequest");
        return;
    }
    qz_stdptr<IJSApiCefRequest> request;
    service->CreateRequest(request.receive());
    if (!request)
        return;
    request->SetURL(url);
    request->SetMethod(QStringLiteral("POST"));
    JSApiHeaderMap headerMap;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        headerMap.emplace(it.key(), it.value());
    request->SetHeaderMap(headerMap);

    qz_stdptr<IJSApiCefPostData> data;
    service->CreatePostData(data.receive());
    if (data) {
        // Each byte array becomes its own element, in list order. An empty list still attaches a
        // post data object, just without elements.
        for (const QByteArray &bytes : postData) {
            qz_stdptr<IJSApiCefPostDataElement> element;
            service->CreatePostDataElement(element.receive());
            if (!element)
                continue;
            element->SetToBytes(size_t(qint64(bytes.size())), bytes.constData());
            data->AddElement(element);
        }
        request->SetPostData(data);
    }
    // Without a main frame the finished request is dropped, unlike scripts, which are kept for
    // later.
    qz_stdptr<IJSApiCefFrame> frame = mainFrameOf(m_browser);
    if (frame)
        frame->LoadRequest(request);
}

void VxCefWebViewPrivate::reload(bool ignoreCache)
{
    logInfo(QStringLiteral("reload"));
    if (!m_browser)
        return;
    if (ignoreCache)
        m_browser->ReloadIgnoreCache();
    else
        m_browser->Reload();
}

void VxCefWebViewPrivate::stopLoad()
{
    logInfo(QStringLiteral("stopLoad"));
    if (!m_browser)
        return;
    if (!JSApiCef::callOrPost(JSApiCef::TID_UI, &IJSApiCefBrowser::StopLoad, m_browser))
        warnNoEngine("stopLoad");
}

bool VxCefWebViewPrivate::isLoading()
{
    return m_browser && m_browser->IsLoading();
}

bool VxCefWebViewPrivate::isBrowserCreated()
{
    return bool(m_browser);
}

void VxCefWebViewPrivate::invokeMainFrameJS(const QString &script)
{
    logInfo(QStringLiteral("invokeMainFrameJS :%1 characters").arg(script.size()));
    qz_stdptr<IJSApiCefFrame> frame = mainFrameOf(m_browser);
    if (!frame) {
        // Kept in call order, as scripts may depend on earlier ones. This covers both a missing
        // browser and a browser that has no main frame yet.
        m_pendingScripts.append(script);
        return;
    }
    // The script URL is the frame's URL now, also for a posted run.
    const QString frameUrl = frame->GetURL();
    if (!JSApiCef::callOrPost(JSApiCef::TID_UI, &IJSApiCefFrame::ExecuteJavaScript, frame, script, frameUrl, 0))
        warnNoEngine("invokeMainFrameJS");
}

// Asks the engine for the address the frame has now, while getMainUrl returns the one last stored
// here. Without a frame the result is an empty QUrl.
QUrl VxCefWebViewPrivate::getMainFrameUrl()
{
    QString url;
    qz_stdptr<IJSApiCefFrame> frame = mainFrameOf(m_browser);
    if (frame)
        url = frame->GetURL();
    return QUrl(url, QUrl::TolerantMode);
}

void VxCefWebViewPrivate::disableScrollBar(bool disable)
{
    m_scrollBarXDisabled = disable;
    m_scrollBarYDisabled = disable;
    // Without a browser only the flags record the wish; the script is not put among the pending
    // ones. The overflow shorthand sets both axes, so it also overrides an earlier setting for one
    // axis.
    if (m_browser)
        invokeMainFrameJS(disable ? QStringLiteral("document.documentElement.style.overflow = 'hidden'")
                                  : QStringLiteral("document.documentElement.style.overflow = 'auto'"));
}

void VxCefWebViewPrivate::disableScrollBarX(bool disable)
{
    // Leaves the vertical flag and style alone, so the two axes can differ.
    m_scrollBarXDisabled = disable;
    if (m_browser)
        invokeMainFrameJS(disable ? QStringLiteral("document.documentElement.style.overflowX = 'hidden'")
                                  : QStringLiteral("document.documentElement.style.overflowX = 'auto'"));
}

void VxCefWebViewPrivate::disableScrollBarY(bool disable)
{
    m_scrollBarYDisabled = disable;
    if (m_browser)
        invokeMainFrameJS(disable ? QStringLiteral("document.documentElement.style.overflowY = 'hidden'")
                                  : QStringLiteral("document.documentElement.style.overflowY = 'auto'"));
}

QUrl VxCefWebViewPrivate::getMainUrl()
{
    return m_url;
}

bool VxCefWebViewPrivate::isRenderProcessTerminated()
{
    // -1 stands for no recorded termination; any other status counts as terminated.
    return m_renderProcessStatus != -1;
}

int VxCefWebViewPrivate::getRenderProcessStatus()
{
    return m_renderProcessStatus;
}

QString VxCefWebViewPrivate::getErrorText()
{
    return m_errorText;
}

QString VxCefWebViewPrivate::getTitle()
{
    return m_title;
}

// Navigates by script, so the new page takes the place of the current history entry. Without a
// main frame the script waits among the pending ones, while m_url already holds the new address.
void VxCefWebViewPrivate::modifyLocation(const QString &url)
{
    storeMainUrl(url);
    // The address must go through the literal helper: a quote in it would otherwise end the string
    // and break the script.
    invokeMainFrameJS(QStringLiteral("window.location.replace(%1);").arg(scriptStringLiteral(url)));
}
