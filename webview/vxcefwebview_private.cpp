/*
 * Holds the state behind one web view: it creates the browser handler and its proxy, keeps calls,
 * scripts and schemes that came too early, and reports load traces and state changes. notify(0) is
 * the turning point: it registers the kept schemes if a browser exists, replays the deferred calls
 * and then tells the handler. One VCefLoadUrlTrace record collects the load stages, and its ids
 * also label the state and performance reports. updateLoadUrlTrace and postWebStateEvent return
 * false once a receiver has destroyed the object or its view. The destructor sends its reports
 * first and releases the browser, the off-screen view and the record afterwards.
 */
#include "webview/vxcefwebview_private.h"

#include "browserhost/vxhostbrowserapp.h"

#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/dcinfo.h"
#include "hostapi/host_app.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "base/vcomobject.h"
#include "trace/vcefloadurltrace.h"
#include "trace/vcefsettings.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"
#include "osr/vxcefosrview.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <chrono>
#include <optional>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

// Counts from an arbitrary start and ignores changes to the system clock, so only the difference
// between two readings means anything; it can't be shown as a date.
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString decimalAddress(const void *p) { return QString::number(reinterpret_cast<quintptr>(p)); }

void logTrace(const QString &message) { VxLoggerLite::writeInfo(L"vcefwebview", message.toStdWString()); }


} // namespace

// The proxy is made in the initializer list because the handler is given it right away. The proxy
// learns of this object only after the handler is set up and stored in m_cefHandler.
VxCefWebViewPrivate::VxCefWebViewPrivate(VxCefWebView *q, int creationFlags)
    : QObject(q)
    , m_proxy(VxQtCefProxy::create())
    , m_public(q)
    , m_networkManager(new QNetworkAccessManager(this))
    , m_perfBaseTime(steadyMilliseconds())
    , m_loadUrlTrace(new VCefLoadUrlTrace)
    , m_creationFlags(creationFlags)
{
    // The handler, holding the creation reference from here on.
    vbase::VComObject<VxCefHandler> *handler = vbase::VComObject<VxCefHandler>::CreateInstance();
    handler->Init(creationFlags, false, nullptr, 0);
    handler->SetQtCefProxy(m_proxy);
    m_cefHandler.attach(static_cast<IClientHandler *>(handler));

    VxLoggerLite::writeInfo(kTag, QStringLiteral("new VxCefWebViewPrivate, CefHandler %1")
                                      .arg(decimalAddress(m_cefHandler.get()))
                                      .toStdWString());

    // Without this attribute, asking for winId() would turn the ancestor widgets into native
    // windows as well. It has to be set before the widget's native window is created.
    q->setAttribute(Qt::WA_DontCreateNativeAncestors);

    // The account's cookies go with the browser when the account component
    // asks for secure login or device control.
    if (vacctoutsdk::VAccountSdkProxy *account = vcoreAccountSdk())
        m_attachAuthCookies = account->isEnable(QStringLiteral("SecureLogin"))
                              || account->isEnable(QStringLiteral("DeviceSafeControl"));

    m_proxy->SetWebViewPrivate(this);
    m_taskRunner = new VxCefWebViewTaskRunner(this);

    createContainerWindow();
    touchHostBrowserApp();

    q->installEventFilter(this);
    watchTopLevel();
    watchIpcEventHub();
    connect(q, &VxCefWebView::retryRestorePage, this, &VxCefWebViewPrivate::handleRetryRestorePage);
    if (vacctoutsdk::VAccountSdkProxy *account = vcoreAccountSdk())
        connect(account, &vacctoutsdk::VAccountSdkProxy::currentAccountChanged, this,
                &VxCefWebViewPrivate::OnCurrentAccountChanged);
}

// The process-wide browser host application is created by the first web
// view; this is where it gets touched.
void VxCefWebViewPrivate::touchHostBrowserApp()
{
    VxHostBrowserAppQtWrapper::getHostBrowserApp();
}

VxCefWebViewPrivate::~VxCefWebViewPrivate()
{
    VxLoggerLite::writeInfo(kTag, QStringLiteral("~VxCefWebViewPrivate, CefHandler %1")
                                      .arg(decimalAddress(m_cefHandler.get()))
                                      .toStdWString());
    unwatchAll();
    dropFocusRecord();
    // Set before the state event below, because postWebStateEvent reads it to decide whether
    // containerStateFailed may still be raised.
    m_destroying = true;
    postWebStateEvent(QStringLiteral("WebviewDestroyed"), QVariantMap());
    if (m_loadUrlTrace->ids.cefBrowserId == -1)
        postPerfTrace(QStringLiteral("CloseBeforeBrowserCreated"), QVariantMap());

    if (m_browser) {
        qz_stdptr<IJSApiCefBrowserHost> host;
        m_browser->GetHost(host.receive());
        if (host) {
            // Out of the widget's window tree at once, then closed for good.
            ::SetParent(host->GetWindowHandle(), HWND_MESSAGE);
            // true forces the close, so a page's unload prompt can't keep the browser open after
            // its widget has gone.
            host->CloseBrowser(true);
        } else if (m_cefHandler) {
            // Nothing can close it (its engine has gone), so no before-close
            // will make the handler let go of it: it would stay alive.
            m_cefHandler->ReleaseBrowser();
        }
        if (m_proxy) {
            m_proxy->SetWebViewPrivate(nullptr);
            m_proxy.reset();
        }
    }

    // A host may still hold the delegate: it must reach nothing from now on.
    if (m_osrViewDelegate)
        m_osrViewDelegate->setView(nullptr);
    m_osrView.reset();

    // Freed last: the two reports at the top of the destructor still read the ids in this record.
    delete m_loadUrlTrace;
    m_loadUrlTrace = nullptr;
}

void VxCefWebViewPrivate::setBrowserForTest(IJSApiCefBrowser *browser) { holdBrowser(browser); }

// ---- deferral ----

bool VxCefWebViewPrivate::deferCall(std::function<void()> call)
{
    // False means that nothing was kept and the caller has to do the work itself now; true means
    // that the call waits for notify(0) and the caller should return.
    if (!m_invokeDelayed)
        return false;
    m_delayedCalls.append(std::move(call));
    return true;
}

void VxCefWebViewPrivate::notify(int what)
{
    if (what == 0) {
        const QVariantMap byNotify{{QStringLiteral("notify"), true}};
        updateLoadUrlTrace(VCefLoadUrlTrace::CreateBrowser, byNotify);
        updateLoadUrlTrace(VCefLoadUrlTrace::LoadCefDll, byNotify);
        updateLoadUrlTrace(VCefLoadUrlTrace::AppStart, byNotify);

        // Schemes are registered before the deferred calls run, so a call that starts a load finds
        // the handlers in place. Without a browser they stay pending for a later notify(0).
        if (m_browser) {
            // Registered at once now that a browser exists; one the browser
            // cannot take is dropped with the rest.
            const QVector<VxWebViewScheme> schemes = std::exchange(m_pendingSchemes, {});
            for (const VxWebViewScheme &scheme : schemes)
                registerSchemeHandlers(scheme);
        }

        // Taken out first: a call that defers itself again lands in the new
        // list, for the next notify(0), and is neither lost nor run twice.
        const QList<std::function<void()>> calls = std::exchange(m_delayedCalls, {});
        for (const std::function<void()> &call : calls)
            call();

        if (m_cefHandler)
            m_cefHandler->OnBrowserCreated();
    } else if (what == 1) {
        if (m_browser) {
            qz_stdptr<IJSApiCefBrowserHost> host;
            m_browser->GetHost(host.receive());
            if (host)
                host->NotifyMoveOrResizeStarted();
        }
        // Runs even without a browser, and with no event object, so paintEvent has to accept null.
        paintEvent(nullptr);
    }
}

void VxCefWebViewPrivate::invokeDelayedJS()
{
    VxLoggerLite::writeInfo(kTag, QStringLiteral("invokeDelayedJS size: %1").arg(m_pendingScripts.size()).toStdWString());
    // Taken out first, so a script that is kept again while running waits
    // for the next round instead of being lost.
    const QStringList scripts = std::exchange(m_pendingScripts, {});
    for (const QString &script : scripts)
        invokeMainFrameJS(script);
}

// ---- native window id ----

WId VxCefWebViewPrivate::getWinId()
{
    // Off-screen rendering without the Qt off-screen widget has no window of its own. Returning 0
    // here also avoids winId(), which would create a native window as a side effect.
    if (m_osrEnabled && !m_useQOsrWidget)
        return 0;
    if (m_winId == 0)
        m_winId = m_public->winId();
    return m_winId;
}

// getWinId keeps the first id it gets. Qt can recreate the native window under a new id, for
// example on reparenting, and this call is what replaces the kept one.
void VxCefWebViewPrivate::updateWinId()
{
    if (m_osrEnabled && !m_useQOsrWidget)
        return;
    m_winId = m_public->winId();
}

// ---- small accessors ----

void VxCefWebViewPrivate::setParentClassName(const QString &name)
{
    m_parentClassName = name;
    // Engine threads read the window info from the proxy's copy.
    if (m_proxy)
        m_proxy->publishValues();
}
QString VxCefWebViewPrivate::parentClassName() const { return m_parentClassName; }

double VxCefWebViewPrivate::getZoomLevel() const { return m_zoomLevel; }

QString VxCefWebViewPrivate::getAppId() { return m_appId; }
// browserId is the text id used in reports. The engine's number is the separate cefBrowserId,
// which the destructor compares with -1 to detect that no browser was created.
QString VxCefWebViewPrivate::getTraceId() { return m_loadUrlTrace->ids.browserId; }
void VxCefWebViewPrivate::setDpiScaleEnabled(bool enabled) { m_dpiScaleEnabled = enabled; }
void VxCefWebViewPrivate::enableRedrawOnPaint(bool enabled) { m_redrawOnPaint = enabled; }
VxWebViewAttributes VxCefWebViewPrivate::getWebViewAttributes() { return m_attributes; }
void VxCefWebViewPrivate::setWebViewAttributes(VxWebViewAttributes attributes) { m_attributes = attributes; }
std::shared_ptr<VCefOsrViewDelegate> VxCefWebViewPrivate::getCefOsrViewDelegate() { return m_osrViewDelegate; }
// Qt answers false as well when an ancestor is hidden, so this is about the whole parent chain and
// not just the widget's own flag.
bool VxCefWebViewPrivate::isWebviewVisible() const { return m_public && m_public->isVisible(); }

void VxCefWebViewPrivate::onContainerExitFullScreen() {}

void VxCefWebViewPrivate::OnTitleChange(const QString &title)
{
    // Stored before the signal, since a receiver may destroy this object and no member may be
    // touched afterwards.
    m_title = title;
    emitToView(&VxCefWebView::titleChanged, title);
}

// ---- load trace and reports ----

bool VxCefWebViewPrivate::updateLoadUrlTrace(int stage, const QVariantMap &values)
{
    // The update calls back into this object and may end with it destroyed, so the result is taken
    // from this local guard and not from a member.
    const QPointer<VxCefWebViewPrivate> alive(this);
    VCefLoadUrlTrace::Env env;
    // An empty optional stands for \"not known\", because there is no core to ask, and stays
    // distinct from a real false.
    env.isCefLoaded = []() -> std::optional<bool> {
        if (ILUMJSCore *core = zaduzid::GetLUMJSCore())
            return core->IsCefLoaded();
        return std::nullopt;
    };
    env.isColdBoot = []() -> std::optional<bool> {
        if (ILUMJSCore *core = zaduzid::GetLUMJSCore())
            return core->IsColdBoot();
        return std::nullopt;
    };
    // The lambda captures its own reference, so the browser it asks stays the same one even if
    // m_browser changes during the update.
    const qz_stdptr<IJSApiCefBrowser> browser = m_browser;
    env.engineBrowserId = [browser]() -> std::optional<int32_t> {
        if (browser)
            return browser->GetIdentifier();
        return std::nullopt;
    };
    env.appId = m_appId;
    env.holdsProxy = !m_proxy.isNull();
    env.postReport = [this](const VCefLoadUrlTrace &record, const QString &appId, const QString &bSession) {
        postLoadUrlTrace(record, appId, bSession);
    };
    env.handToHost = [this](VCefLoadUrlTrace &) { updateLoadUrlTraceToHost(); };
    m_loadUrlTrace->update(stage, values, env);
    return !alive.isNull();
}

void VxCefWebViewPrivate::updateLoadUrlTraceToHost()
{
    if (!m_browser)
        return;
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    if (!core)
        return;
    if (IVJSBrowserContext *context = core->GetBrowserContext(m_browser->GetIdentifier()))
        context->SetLoadTrace(*m_loadUrlTrace);
}

void VxCefWebViewPrivate::postLoadUrlTrace(const VCefLoadUrlTrace &record, const QString &appId,
                                           const QString &bSession)
{
    QHash<QString, QString> fields;
    QString text;
    vceftrace::loadUrlTraceFields(record, appId, fields, text);
    const int rate = getPostLoadUrlTraceRate(appId);
    // A rate below 1 switches the report off but still leaves a log line with the full text. From
    // here on the rate is at least 1 when sampleOf gets it.
    if (rate < 1) {
        logTrace(QStringLiteral("%1,  not report rate=%2, %3")
                     .arg(QStringLiteral("postLoadUrlTrace"), QString::number(rate), text));
        return;
    }
    const vcefsettings::ReportSample sample = vcefsettings::sampleOf(rate);
    vceftrace::appendField(QStringLiteral("sample_rate"), sample.text, fields, text);
    // Goes into the report fields only; the text logged next is not given the session.
    fields.insert(QStringLiteral("b_session"), bSession);
    logTrace(QStringLiteral("%1, %2").arg(QStringLiteral("postLoadUrlTrace"), text));
    VDcInfoC *dc = VDcInfoC::instance();
    if (dc && dc->isPolished())
        dc->postGeneralEvent(QStringLiteral("browser_cef_load_url_trace"), fields, 0, 0,
                             static_cast<VDcProbability>(sample.probability), true);
}

int VxCefWebViewPrivate::getPostLoadUrlTraceRate(const QString &appId)
{
    return vcefsettings::loadUrlTraceRateOf(appId);
}

int VxCefWebViewPrivate::getPostLoadUrlTraceAppReportRate(QLatin1String listKey, const QString &appId)
{
    return vcefsettings::appReportRate(listKey, appId);
}

QStringList VxCefWebViewPrivate::getPostLoadUrlTraceAppRateList(QLatin1String listKey)
{
    return vcefsettings::readAppRateList(listKey);
}

// True means that the caller may go on, not that something was reported: it is also the result
// without a trace component, without a webState in the answer, and for states 6 and 7. Only a
// raised signal whose receiver destroyed the view gives false.
bool VxCefWebViewPrivate::postWebStateEvent(const QString &event, const QVariantMap &values)
{
    IVJSWebviewTrace *trace = zaduzid::GetWebviewTrace(QString());
    if (!trace)
        return true;
    QVariantMap data{{QStringLiteral("app_id"), QString(m_appId)}};
    // Inserted after app_id, so a caller's value under the same key replaces the default.
    // postPerfTrace merges its values in the same way.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        data.insert(it.key(), it.value());
    QVariantMap answer;
    trace->QueryEvent(event, m_loadUrlTrace->ids.browserId, data, answer);
    const QString stateKey = QStringLiteral("webState");
    if (!answer.contains(stateKey))
        return true;
    const int webState = answer.value(stateKey).toInt();
    if (webState == 6 || webState == 7)
        return true;
    // Both conditions are needed: m_emitting above 0 means that a signal is still on the stack, so
    // this destruction came from one of its receivers. A view destroyed from elsewhere still
    // raises the signal.
    if (m_destroying && m_emitting > 0) {
        VxLoggerLite::writeWarning(kTag, L"containerStateFailed not raised: the web view is destroyed by a receiver "
                                         L"of one of its signals");
        return true;
    }
    const int errorType = answer.value(QStringLiteral("errorType")).toInt();
    const int eventType = answer.value(QStringLiteral("eventType")).toInt();
    return emitToView(&VxCefWebView::containerStateFailed, webState, eventType, errorType);
}

void VxCefWebViewPrivate::postPerfTrace(const QString &event, const QVariantMap &values)
{
    IVJSWebviewTrace *trace = zaduzid::GetWebviewTrace(QString());
    if (!trace)
        return;
    QVariantMap data;
    data.insert(QStringLiteral("app_id"), QString(m_appId));
    data.insert(QStringLiteral("perf_id"), m_loadUrlTrace->ids.browserId);
    data.insert(QStringLiteral("container_name"), m_parentClassName);
    // Left out unless the host has set a value, so a missing sample can be told from a sample of
    // 0.
    if (m_hostValueSet)
        data.insert(QStringLiteral("sample"), QString::number(m_hostValue));
    data.insert(QStringLiteral("cefPerfBaseTime"), QString::number(m_perfBaseTime));
    data.insert(QStringLiteral("is_webview_initialized"), m_browserRequested ? QStringLiteral("1") : QStringLiteral("0"));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        data.insert(it.key(), it.value());
    trace->ReportPerf(event, data);
}

