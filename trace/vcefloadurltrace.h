#pragma once
// The load-URL trace record of one web view: when its browser was asked for
// and created, how its first page load went, and the ids under which the
// host's data collection knows the web view. The fields are the host's
// layout (hostapi/load_url_trace.h); this class fills them.

#include "hostapi/load_url_trace.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

// Stage names as logged; other numbers as decimal text.
QString traceStageName(int stage);
// Keys of the trace ids in reports: 0 "pid" ... 4 "cefbrowserid".
QString traceIdKeyName(int key);

class VCefLoadUrlTrace : public VCefLoadUrlTraceRecord {
public:
    using Timestamps = VCefLoadUrlTraceTimestamps;
    using TraceIds = VCefLoadUrlTraceIds;

    enum Stage {
        CreateBrowser = 0,
        LoadCefDll = 1,
        AppStart = 2,
        OnCreateBrowser = 3,
        OnRenderViewReady = 4,
        OnLoadingStateChangeLoading = 5,
        OnLoadingStateChangeLoaded = 6,
        OnMainFrameLoadFinished = 7,
        OnBeforeBrowser = 8,
        OnBeforeBrowserRedirectUrl = 9,
        OnBeforeResourceLoad = 10,
        OnResourceLoadComplete = 11,
        OnCloneWebView = 12,
        OnLoadStart = 13,
        OnLoadEnd = 14,
        OnLoadError = 15,
    };

    // Called with the finished record, the web view's app id and the session
    // text when the loaded state passes the host check.
    using PostReport = std::function<void(const VCefLoadUrlTrace &record, const QString &appId,
                                          const QString &bSession)>;

    // What a stage update needs of its web view. Empty functions mean: wall
    // clock, no script core, no engine browser, no report (the record is
    // still marked reported), and no hand-off to the host's browser context.
    struct Env {
        std::function<int64_t()> now;
        // The host script core's answers; nullopt (or empty) without a core.
        std::function<std::optional<bool>()> isCefLoaded;
        std::function<std::optional<bool>()> isColdBoot;
        // The engine browser's identifier; nullopt (or empty) without one.
        std::function<std::optional<int32_t>()> engineBrowserId;
        QString appId;
        bool holdsProxy = true;
        PostReport postReport;
        // At load end and load error: hand the record to the host's browser
        // context (when there is a browser and a script core).
        std::function<void(VCefLoadUrlTrace &record)> handToHost;
    };

    VCefLoadUrlTrace();
    ~VCefLoadUrlTrace();

    // Records one stage; does nothing once the record has been reported.
    void update(int stage, const QVariantMap &values, const Env &env);

    // The loaded URL's host equals the before-load or the redirect host.
    // Writes the message only when it fails.
    bool isMainFrameHostMatched(QString &message) const;

    QVariantMap getTraceIds() const;
    QVariantMap getTraceInfo() const;
    bool setSessionId(const QMap<QString, QString> &ids);
    void setTraceInfo(const QString &key, const QVariant &value);
};

// Formatting helpers of the load-trace report.
namespace vceftrace {
// Empty for 0 (not recorded), else value - base in decimal.
QString numberOrEmpty(int64_t value, int64_t base);
// fields[key] = value and "key=value," appended to the log text (the value
// as vlog::text keeps it).
void appendField(const QString &key, const QString &value, QHash<QString, QString> &fields,
                          QString &text);
// The load-trace report's fields from "clone" to "cefbrowserid", in order,
// with their log text. Times relative to the load start; the URL without
// user-info, query and fragment.
void loadUrlTraceFields(const VCefLoadUrlTrace &record, const QString &appId, QHash<QString, QString> &fields,
                        QString &text);
// end - start as a 32-bit duration; -1 when start is after end.
int32_t span(int64_t start, int64_t end);
} // namespace vceftrace
