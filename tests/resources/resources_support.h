#pragma once
// Small helpers of the resource tests: engine requests, a temporary site
// folder and a provider that finishes on demand.

#include "hostapi/cef_resources.h"
#include "hostapi/jsapicef_service.h"
#include "base/qz_comptr.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace vrestest {

inline vbase::qz_comptr<IJSApiCefRequest> request(const QString &url)
{
    vbase::qz_comptr<IJSApiCefRequest> r;
    if (IJSApiCefService *service = GetJSApiCefService())
        service->CreateRequest(r.receive());
    if (r)
        r->SetURL(url);
    return r;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bytes that look like nothing in particular, n of them.
inline QByteArray pattern(int n, char seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 31 + (i >> 8));
    return b;
}

} // namespace vrestest
