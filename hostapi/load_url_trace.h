#pragma once
// The load-URL trace record as the host reads it. The web view hands its
// record to the host by reference (IVJSBrowserContext::SetLoadTrace) and the
// host reads the fields by this layout, so they keep this order and these
// types. The module's class adds the behaviour (trace/vcefloadurltrace.h).

#include <QString>
#include <QVariantMap>

#include <cstdint>

// Leading group of the record. Times are ms since the Unix epoch, 0 = not
// recorded.
struct VCefLoadUrlTraceTimestamps {
    VCefLoadUrlTraceTimestamps();
    ~VCefLoadUrlTraceTimestamps();

    int64_t createBrowserTime;   // stage 0
    int64_t browserCreatedTime;  // stage 3
    int64_t loadStartTime;       // stages 5, 8, 13; base of relative report times
    int64_t renderViewReadyTime; // stage 4
    int64_t loadedTime;          // stages 6, 14, 15
    QVariantMap extraInfo;       // values the host adds
};

// The ids under which the host's data collection knows the web view.
struct VCefLoadUrlTraceIds {
    VCefLoadUrlTraceIds();

    uint64_t pid;
    QString browserId; // braced UUID; the web view's trace id
    QString appId;
    QString sessionId;
    int32_t cefBrowserId; // -1 while there is no engine browser
};

struct VCefLoadUrlTraceRecord : VCefLoadUrlTraceTimestamps {
    VCefLoadUrlTraceRecord();
    ~VCefLoadUrlTraceRecord();

    int64_t mainFrameLoadedTime;      // stage 7
    int64_t beforeBrowseTime;         // first stage 8
    int64_t redirectTime;             // last stage 9
    int64_t firstResourceRequestTime; // first stage 10
    int64_t lastResourceCompleteTime; // last stage 11
    int32_t resourceRequestCount;
    int32_t resourceCompleteCount;
    bool isClone;
    bool loadingSeen;
    bool reported;
    bool byNotify;
    QString loadedUrl;
    QString beforeLoadUrl;
    QString redirectUrl;
    int64_t reserved[3]; // the host's; never read or written by the module
    QString loadingWith;
    QString loadedWith;
    VCefLoadUrlTraceIds ids;
    int32_t httpCode;
    bool loadCefDll;
    bool coldBoot;
};
