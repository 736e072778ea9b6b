#pragma once
// One browser-creation request, copied whole into the task that carries it
// to engine thread 0.

#include "hostapi/cef_records.h"
#include "hostapi/iclienthandler.h"
#include "base/qz_comptr.h"
#include "hostapi/webview_values.h"

#include <QNetworkProxy>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

struct VxBrowserCreateParameter {
    vbase::qz_comptr<IClientHandler> handler;
    std::shared_ptr<JSApiWindowInfo> windowInfo;
    JSApiBrowserSettings settings;
    QString url;
    QNetworkProxy proxy;
    QString cachePath;
    QString cookiePath;
    QString traceId;
    QVector<VxWebViewScheme> schemes;
    bool forceCreate = false;
    int32_t contextId = -1;
};

// Everything needed to send the same creation request again.
struct VxBrowserCreateCache {
    JSApiWindowInfo windowInfo;
    JSApiBrowserSettings settings;
    QString url;
    QNetworkProxy proxy;
    QVector<VxWebViewScheme> schemes;
    QString cachePath;
};
