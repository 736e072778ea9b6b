/*
 * Collects the times, ids and addresses of one page load and turns them into log lines, a variant
 * map or report fields. Stages arrive through update(), which takes one clock reading per call and
 * fills in the matching fields. When the loaded state comes and the page's host matches, the
 * record is handed to postReport and closed; later updates return at once. The callbacks in Env
 * are optional and tested before use. The vceftrace functions read a record without changing it.
 * Nothing here locks, so calls on one record must not overlap.
 */
#include "trace/vcefloadurltrace.h"

#include "objectmodel/log_redact.h"
#include "hostapi/vxloggerlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <limits>

namespace {

const std::wstring kRecordTag = L"VCefLoadUrlTrace";
// Stage messages go under this tag; the messages about ids use the one above.
const std::wstring kWebViewTag = L"vcefwebview";
const QString kUpdateLabel = QStringLiteral("VxCefWebViewPrivate::updateLoadUrlTrace");

void logInfo(const std::wstring &tag, const QString &message)
{
    VxLoggerLite::writeInfo(tag, message.toStdWString());
}

// Gives an empty string when the address has no host. QUrl turns hosts to lower case, so results
// can be compared directly.
QString hostOf(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
}

// URLs go to the log without user-info, query and fragment: login
// redirects carry passwords, codes and tokens there.
QString loggable(const QString &url) { return vlog::url(url); }

} // namespace

// The position in the list is the stage number, so a new stage must be entered at the same place
// here. A number outside the list is returned as digits: 15 gives "OnLoadError", 16 gives "16".
QString traceStageName(int stage)
{
    static const char *const names[] = {
        "CreateBrowser",
        "LoadCefDll",
        "AppStart",
        "OnCreateBrowser",
        "OnRenderViewReady",
        "OnLoadingStateChangeLoading",
        "OnLoadingStateChangeLoaded",
        "OnMainFrameLoadFinished",
        "OnBeforeBrowser",
        "OnBeforeBrowserRedirectUrl",
        "OnBeforeResourceLoad",
        "OnResourceLoadComplete",
        "OnCloneWebView",
        "OnLoadStart",
        "OnLoadEnd",
        "OnLoadError",
    };
    if (stage >= 0 && stage < int(sizeof(names) / sizeof(names[0])))
        return QString::fromLatin1(names[stage]);
    return QString::number(stage);
}

// getTraceIds() writes under these names and setSessionId() looks key 3 up by the same name, so
// both sides stay in step.
QString traceIdKeyName(int key)
{
    switch (key) {
    case 0: return QStringLiteral("pid");
    case 1: return QStringLiteral("browserid");
    case 2: return QStringLiteral("appid");
    case 3: return QStringLiteral("sessionid");
    case 4: return QStringLiteral("cefbrowserid");
    default: return QString::number(key);
    }
}

// Zero stands for "not recorded" from here on: update() tests for it before setting a first time,
// and numberOrEmpty() prints nothing for it.
VCefLoadUrlTraceTimestamps::VCefLoadUrlTraceTimestamps()
    : createBrowserTime(0), browserCreatedTime(0), loadStartTime(0), renderViewReadyTime(0),
      loadedTime(0)
{
}

VCefLoadUrlTraceTimestamps::~VCefLoadUrlTraceTimestamps() = default;

// Each record gets a fresh UUID as its browser id. The engine's own id isn't known yet and stays
// -1 until the OnCreateBrowser stage.
VCefLoadUrlTraceIds::VCefLoadUrlTraceIds()
    : pid(static_cast<uint64_t>(QCoreApplication::applicationPid())),
      browserId(QUuid::createUuid().toString()), cefBrowserId(-1)
{
    logInfo(kRecordTag, QStringLiteral("Set trace browserId: %1").arg(browserId));
}

VCefLoadUrlTraceRecord::VCefLoadUrlTraceRecord()
    : mainFrameLoadedTime(0), beforeBrowseTime(0), redirectTime(0), firstResourceRequestTime(0),
      lastResourceCompleteTime(0), resourceRequestCount(0), resourceCompleteCount(0),
      isClone(false), loadingSeen(false), reported(false), byNotify(false), reserved{0, 0, 0},
      httpCode(0), loadCefDll(false), coldBoot(false)
{
}

VCefLoadUrlTraceRecord::~VCefLoadUrlTraceRecord() = default;

VCefLoadUrlTrace::VCefLoadUrlTrace() = default;

VCefLoadUrlTrace::~VCefLoadUrlTrace() = default;

void VCefLoadUrlTrace::update(int stage, const QVariantMap &values, const Env &env)
{
    // A reported record is frozen, so a load end that comes afterwards changes no time and is not
    // handed to the host either.
    if (reported)
        return;

    QString detail;
    bool logging = true;
    // Read once, so fields set by the same stage can't differ. The clock from env, if given,
    // replaces the system's.
    const int64_t now = env.now ? env.now() : QDateTime::currentMSecsSinceEpoch();
    const QString notifyKey = QStringLiteral("notify");

    switch (stage) {
    case CreateBrowser:
        // Without the key the earlier value is kept; three stages may set this flag.
        if (values.contains(notifyKey))
            byNotify = values.value(notifyKey).toBool();
        createBrowserTime = now;
        break;
    case LoadCefDll: {
        if (values.contains(notifyKey))
            byNotify = values.value(notifyKey).toBool();
        const std::optional<bool> loaded = env.isCefLoaded ? env.isCefLoaded() : std::nullopt;
        // True only when the library is known not to be loaded yet. No callback or no answer
        // counts as false.
        loadCefDll = loaded.has_value() && !*loaded;
        break;
    }
    case AppStart: {
        if (values.contains(notifyKey))
            byNotify = values.value(notifyKey).toBool();
        const std::optional<bool> cold = env.isColdBoot ? env.isColdBoot() : std::nullopt;
        coldBoot = cold.value_or(false);
        break;
    }
    case OnCreateBrowser: {
        browserCreatedTime = now;
        const std::optional<int32_t> id =
            env.engineBrowserId ? env.engineBrowserId() : std::nullopt;
        ids.cefBrowserId = id.value_or(-1);
        break;
    }
    case OnRenderViewReady:
        renderViewReadyTime = now;
        break;
    case OnLoadingStateChangeLoading:
        // The first loading state wins over an earlier navigation or load
        // start; later ones change nothing.
        if (!loadingSeen) {
            // A flag of its own, since loadStartTime may already be set. With a navigation at
            // 1000, loading at 1200 and a load start at 1300, the time ends as 1200.
            loadingSeen = true;
            loadStartTime = now;
            loadingWith = QStringLiteral("onChangeLoading");
        }
        break;
    case OnLoadingStateChangeLoaded: {
        // Written here, before the host check fills detail, and so the common log line at the end
        // is switched off for this stage.
        logInfo(kWebViewTag,
                QStringLiteral("%1, %2, %3").arg(kUpdateLabel, traceStageName(stage), detail));
        // Both fields must be set before postReport, which receives this record.
        loadedTime = now;
        loadedWith = QStringLiteral("onChangeLoaded");
        // On a mismatch the record stays open, and a later loaded state can still report it.
        if (!isMainFrameHostMatched(detail)) {
            logInfo(kWebViewTag, QStringLiteral("%1, not report, %2").arg(kUpdateLabel, detail));
        } else {
            // The session id goes along only while the proxy is held; otherwise an empty one is
            // passed.
            const QString session = env.holdsProxy ? ids.sessionId : QString();
            if (env.postReport)
                env.postReport(*this, env.appId, session);
            // Closes the record even when no postReport is set.
            reported = true;
        }
        logging = false;
        break;
    }
    case OnMainFrameLoadFinished: {
        const QString urlKey = QStringLiteral("mainFrameLoadedUrl");
        const QString codeKey = QStringLiteral("httpCode");
        // This address is what the loaded stage checks, so it has to arrive first; while it is
        // empty nothing is reported.
        if (values.contains(urlKey))
            loadedUrl = values.value(urlKey).toString();
        if (values.contains(codeKey))
            httpCode = values.value(codeKey).toInt();
        mainFrameLoadedTime = now;
        detail = QStringLiteral("mainFrameLoadedUrl=%1").arg(loggable(loadedUrl));
        break;
    }
    case OnBeforeBrowser: {
        const QString urlKey = QStringLiteral("url");
        // The time of the first navigation is kept, but the address below follows the latest one.
        if (beforeBrowseTime == 0)
            beforeBrowseTime = now;
        if (values.contains(urlKey))
            beforeLoadUrl = values.value(urlKey).toString();
        if (loadStartTime == 0) {
            loadStartTime = now;
            loadingWith = QStringLiteral("onBeforeBrowser");
        }
        detail = QStringLiteral("url=%1").arg(loggable(beforeLoadUrl));
        break;
    }
    case OnBeforeBrowserRedirectUrl: {
        const QString urlKey = QStringLiteral("url");
        // With several redirects, the last time and address remain.
        redirectTime = now;
        if (values.contains(urlKey))
            redirectUrl = values.value(urlKey).toString();
        detail = QStringLiteral("redirectUrl=%1").arg(loggable(redirectUrl));
        break;
    }
    case OnBeforeResourceLoad:
        // Once per resource: too many for the log.
        logging = false;
        // The count tells the first request from the rest; completions below keep the last time
        // instead.
        if (resourceRequestCount == 0)
            firstResourceRequestTime = now;
        ++resourceRequestCount;
        break;
    case OnResourceLoadComplete:
        logging = false;
        lastResourceCompleteTime = now;
        ++resourceCompleteCount;
        break;
    case OnCloneWebView: {
        const QString cloneKey = QStringLiteral("clone");
        // Unlike the notify flag, a missing key sets this one back to false.
        isClone = values.contains(cloneKey) ? values.value(cloneKey).toBool() : false;
        detail = QStringLiteral("clone=%1").arg(isClone ? 1 : 0);
        break;
    }
    case OnLoadStart:
        if (loadStartTime == 0) {
            loadStartTime = now;
            loadingWith = QStringLiteral("onLoadStart");
        }
        break;
    case OnLoadEnd:
    case OnLoadError:
        // Doesn't close the record: a loaded state that follows overwrites both fields and may
        // still report.
        loadedTime = now;
        loadedWith = stage == OnLoadEnd ? QStringLiteral("OnLoadEnd") : QStringLiteral("OnLoadError");
        if (env.handToHost)
            env.handToHost(*this);
        break;
    default:
        break;
    }

    if (logging) {
        logInfo(kWebViewTag,
                QStringLiteral("%1, %2, %3").arg(kUpdateLabel, traceStageName(stage), detail));
    }
}

// Says whether the loaded page belongs to the navigation that was recorded. The message is written
// only when the answer is false.
bool VCefLoadUrlTrace::isMainFrameHostMatched(QString &message) const
{
    if (loadedUrl.isEmpty()) {
        message = QStringLiteral("mainFrameLoadUrl is Empty");
        return false;
    }
    if (loadedUrl == QLatin1String("about:blank")) {
        message = QStringLiteral("mainFrameLoadUrl is blank");
        return false;
    }
    const QString loadedHost = hostOf(loadedUrl);
    const QString beforeLoadHost = hostOf(beforeLoadUrl);
    if (loadedHost == beforeLoadHost)
        return true;
    const QString redirectHost = hostOf(redirectUrl);
    // Covers a redirect to another host: asked for a.example, sent on to b.example, loaded
    // b.example is a match.
    if (loadedHost == redirectHost)
        return true;
    message = QStringLiteral(
                  "mainFrameLoadUrl host not match, loadedHost=%1, beforeLoadHost=%2, redirectHost=%3")
                  .arg(vlog::text(loadedHost), vlog::text(beforeLoadHost), vlog::text(redirectHost));
    return false;
}

QVariantMap VCefLoadUrlTrace::getTraceIds() const
{
    QVariantMap map;
    map.insert(traceIdKeyName(0), QString::number(ids.pid));
    map.insert(traceIdKeyName(1), ids.browserId);
    map.insert(traceIdKeyName(2), ids.appId);
    map.insert(traceIdKeyName(3), ids.sessionId);
    map.insert(traceIdKeyName(4), QString::number(ids.cefBrowserId));
    return map;
}

QVariantMap VCefLoadUrlTrace::getTraceInfo() const
{
    QVariantMap info = getTraceIds();
    info.insert(QStringLiteral("c_cb_ts"), QVariant::fromValue<qint64>(createBrowserTime));
    info.insert(QStringLiteral("c_cbf_ts"), QVariant::fromValue<qint64>(browserCreatedTime));
    info.insert(QStringLiteral("c_l_ts"), QVariant::fromValue<qint64>(loadStartTime));
    info.insert(QStringLiteral("c_l_rd_ts"), QVariant::fromValue<qint64>(renderViewReadyTime));
    info.insert(QStringLiteral("c_lf_ts"), QVariant::fromValue<qint64>(mainFrameLoadedTime));

    // A stage that wasn't reached has time 0, which lies before a recorded start and gives -1.
    const int32_t cb = vceftrace::span(createBrowserTime, browserCreatedTime);
    const int32_t lrd = vceftrace::span(loadStartTime, renderViewReadyTime);
    const int32_t l = vceftrace::span(loadStartTime, mainFrameLoadedTime);
    info.insert(QStringLiteral("c_cb"), cb);
    info.insert(QStringLiteral("c_l_rd"), lrd);
    info.insert(QStringLiteral("c_l"), l);
    info.insert(QStringLiteral("loadcefdll"), loadCefDll);
    info.insert(QStringLiteral("coldboot"), coldBoot);

    // A copy, so extraInfo stays as it was. The spans are inserted last and win over caller
    // entries with the same key.
    QVariantMap nested = extraInfo;
    nested.insert(QStringLiteral("c_cb"), cb);
    nested.insert(QStringLiteral("c_l"), l);
    nested.insert(QStringLiteral("c_l_rd"), lrd);
    info.insert(QStringLiteral("trace_info"), nested);
    return info;
}

bool VCefLoadUrlTrace::setSessionId(const QMap<QString, QString> &idMap)
{
    const auto it = idMap.constFind(traceIdKeyName(3));
    // Without a session entry the present id is kept.
    if (it == idMap.constEnd())
        return false;
    ids.sessionId = *it;
    logInfo(kRecordTag, QStringLiteral("Set trace sessionid: %1").arg(vlog::text(ids.sessionId)));
    return true;
}

void VCefLoadUrlTrace::setTraceInfo(const QString &key, const QVariant &value)
{
    extraInfo.insert(key, value);
}

namespace vceftrace {

// Time relative to base, or an empty string for an unrecorded time, which keeps it apart from "0"
// at the base itself. With base 1200, 1500 gives "300" and 900 gives "-300".
QString numberOrEmpty(int64_t value, int64_t base)
{
    if (value == 0)
        return QString();
    // Two's complement difference; no overflow trap on odd inputs.
    return QString::number(
        static_cast<qint64>(static_cast<uint64_t>(value) - static_cast<uint64_t>(base)));
}

void appendField(const QString &key, const QString &value, QHash<QString, QString> &fields,
                 QString &text)
{
    // The map gets the raw value, the text a version passed through vlog::text(). The text keeps
    // the order of calls, which a QHash doesn't.
    fields[key] = value;
    text += key + QLatin1Char('=') + vlog::text(value) + QLatin1Char(',');
}

void loadUrlTraceFields(const VCefLoadUrlTrace &r, const QString &appId, QHash<QString, QString> &fields,
                        QString &text)
{
    // Times below count from the load start, so stages before it come out negative. If it was not
    // recorded, base is 0 and the full clock values appear.
    const int64_t base = r.loadStartTime;
    auto add = [&](const char *key, const QString &value) { appendField(QLatin1String(key), value, fields, text); };
    add("clone", r.isClone ? QStringLiteral("1") : QStringLiteral("0"));
    add("by_notify", r.byNotify ? QStringLiteral("1") : QStringLiteral("0"));
    add("app_id", appId);
    add("loading_with", r.loadingWith);
    add("loaded_with", r.loadedWith);
    add("create_browser", numberOrEmpty(r.createBrowserTime, base));
    add("create_browsered", numberOrEmpty(r.browserCreatedTime, base));
    add("on_before_browser", numberOrEmpty(r.beforeBrowseTime, base));
    // Measured against itself, so this is "0" when the start is known and empty otherwise.
    add("change_loading", numberOrEmpty(r.loadStartTime, base));
    add("before_resource_load", numberOrEmpty(r.firstResourceRequestTime, base));
    add("before_resource_count", QString::number(r.resourceRequestCount));
    add("render_view_ready", numberOrEmpty(r.renderViewReadyTime, base));
    add("redirect_url", numberOrEmpty(r.redirectTime, base));
    add("resource_loaded", numberOrEmpty(r.lastResourceCompleteTime, base));
    add("resource_count", QString::number(r.resourceCompleteCount));
    add("main_frame_loaded", numberOrEmpty(r.mainFrameLoadedTime, base));
    add("change_loaded", numberOrEmpty(r.loadedTime, base));
    // Counts from the creation of the browser instead: created at 1000, started at 1400, loaded at
    // 3000 gives 1600 for change_loaded and 2000 here.
    add("total_time", numberOrEmpty(r.loadedTime, r.createBrowserTime));
    add("http_code", QString::number(r.httpCode));
    add("host", hostOf(r.loadedUrl));
    // Login pages carry codes and tokens in the query; the report keeps
    // where the page was, not what it was handed.
    add("url", vlog::url(r.loadedUrl));
    add("pid", QString::number(r.ids.pid));
    add("browserid", r.ids.browserId);
    // Left out altogether when empty, whereas app_id is written even without a value.
    if (!r.ids.sessionId.isEmpty())
        add("sessionid", r.ids.sessionId);
    add("cefbrowserid", QString::number(r.ids.cefBrowserId));
}

// Milliseconds from start to end, or -1 when end lies before start. Equal times give 0, and so do
// two unrecorded ones.
int32_t span(int64_t start, int64_t end)
{
    if (start > end)
        return -1;
    // A recorded end over an unrecorded start is a whole epoch time; keep it
    // at the top of the range rather than letting it wrap to a plausible
    // looking duration.
    const uint64_t diff = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    // The limit is 2147483647 ms, a little under 25 days.
    if (diff > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(diff);
}

} // namespace vceftrace
