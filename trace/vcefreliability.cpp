/*
 * Judges finished resource loads and builds the field map that reports one of them. Status and
 * codes decide between success and failure, a second test picks out failures that need no report,
 * and the block list can silence an app altogether. The list, its tick mark and the other kept
 * values are function-local statics filled at first use; list and mark change later without a
 * lock, so callers must stay on one thread. The version helpers go from module name to path to
 * version resource.
 */
#include "trace/vcefreliability.h"

#include "hostapi/vrt.h"
#include "objectmodel/log_redact.h"
#include "platform/win32.h"
#include "trace/vcefsettings.h"

#include <QStringList>

#include <cstring>
#include <vector>

namespace vcefreliability {

namespace {

const int kStatusFailed = 4;
const int kErrAborted = -3;
const int kErrConnectionFailed = -104;
const int kErrNameNotResolved = -105;
const int kResourceMainFrame = 0;

QString readText(const QString &key)
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    const QString value = settings.value(key, QString()).toString();
    settings.endGroup();
    return value;
}

int readInt(const QString &key, int defaultValue)
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    const int value = settings.value(key, defaultValue).toInt();
    settings.endGroup();
    return value;
}

} // namespace

bool isSuccess(int status, int httpCode, int netError)
{
    if (status == kStatusFailed)
        return false;
    // An aborted load has no response, hence -1 with -3. With a response, 204 and error 0 pass,
    // while 304 with 0 and 200 with -104 do not.
    return (httpCode == -1 && netError == kErrAborted) || (httpCode >= 200 && httpCode <= 299 && netError >= 0);
}

bool isIgnoredReliabilityFailure(int, int netError, int resourceType)
{
    if (netError == kErrConnectionFailed)
        return true;
    return netError == kErrNameNotResolved && resourceType != kResourceMainFrame;
}

QSet<QString> readReliabilityBlockList()
{
    // Parts are not trimmed: "a; ;b" yields "a", " " and "b", and the lone space is the entry that
    // isReliabilityReportBlocked looks up for a blank app id.
    const QStringList parts =
        readText(QStringLiteral("ReliabiliyBlockList")).split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    return QSet<QString>(parts.begin(), parts.end());
}

int getBlockListUpdateInterval()
{
    // The default is two hours. A text that is no number reads as 0, which makes the list due at
    // every new tick value.
    static const int interval = readInt(QStringLiteral("ReliabiliyBlockListUpdateInterval"), 7200000);
    return interval;
}

bool isUpdateDue(uint32_t &mark, uint32_t now, int interval)
{
    if (now == mark)
        return false;
    // Across the wrap the distance comes out one short; kept as the host's
    // other readers of this counter compute it.
    const uint32_t elapsed = now > mark ? now - mark : (0xFFFFFFFFu - mark) + now;
    // From mark 0xFFFFFFF0 to now 0x10 the sum above is 15 + 16 = 31, where the true distance is
    // 32. A negative interval becomes at least 2^31 ms here, about 25 days.
    if (elapsed < static_cast<uint32_t>(interval))
        return false;
    mark = now;
    return true;
}

bool isBlockListUpdateDue()
{
    static uint32_t mark = ::GetTickCount();
    return isUpdateDue(mark, ::GetTickCount(), getBlockListUpdateInterval());
}

bool isReliabilityReportBlocked(const QString &appId)
{
    static const bool enabled = vcefsettings::readBool(QStringLiteral("ENM"), true);
    if (!enabled)
        return true;
    static QSet<QString> blocked = readReliabilityBlockList();
    // Asking moves the mark, so a due answer must be followed by the read; a second caller would
    // use up the turn and leave this list stale.
    if (isBlockListUpdateDue())
        blocked = readReliabilityBlockList();
    if (blocked.contains(QStringLiteral("all")))
        return true;
    if (appId.trimmed().isEmpty())
        return blocked.contains(QStringLiteral(" "));
    return blocked.contains(appId);
}

bool isFirebasePlatform()
{
    static const bool firebase =
        vrt::vcmc::value(QStringLiteral("DcInfoCollect"), QStringLiteral("dcPlatform")) == QLatin1String("firebase");
    return firebase;
}

QString pluginVersion()
{
    // Both texts are fixed by the first call: a module not loaded by then stays empty for the rest
    // of the process, though the bar is still written.
    static const QString engine = getModuleFileVersion(QStringLiteral("libcef.dll"));
    static const QString module = getModuleFileVersion(QStringLiteral("vcefwebview.dll"));
    return engine + QLatin1Char('|') + module;
}

QString getModuleFileVersion(const QString &moduleName)
{
    const std::wstring name = moduleName.toStdWString();
    // Finds only a module that is already loaded and adds no reference to it, so there is no
    // handle to free.
    HMODULE module = ::GetModuleHandleW(name.c_str());
    if (!module)
        return QString();
    wchar_t path[512] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, 512);
    if (length == 0)
        return QString();
    return getFileVersion(QString::fromWCharArray(path, int(length)));
}

QString getFileVersion(const QString &path)
{
    const std::wstring file = path.toStdWString();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return QString();
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(file.c_str(), handle, size, block.data()))
        return QString();
    void *value = nullptr;
    UINT valueLength = 0;
    // The root value points into block, so it needs no freeing and must not be used once block is
    // gone.
    if (!::VerQueryValueW(block.data(), L"\\", &value, &valueLength) || !value)
        return QString();
    // A root value too short for the fixed part, or without its signature,
    // is no version at all.
    if (valueLength < sizeof(VS_FIXEDFILEINFO))
        return QString();
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof info);
    if (info.dwSignature != VS_FFI_SIGNATURE)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(info.dwFileVersionMS))
        .arg(LOWORD(info.dwFileVersionMS))
        .arg(HIWORD(info.dwFileVersionLS))
        .arg(LOWORD(info.dwFileVersionLS));
}

QHash<QString, QString> reliabilityFields(bool success, const QString &url, const QString &host, const QString &ip,
                                          const QString &appId, int netError, const QString &method, int httpCode,
                                          int durationMs, const QString &sampleText, const QString &pluginVer,
                                          const VCefLoadUrlTrace::TraceIds &ids)
{
    QHash<QString, QString> f;
    f.insert(QStringLiteral("result_type"), success ? QStringLiteral("1") : QStringLiteral("2"));
    // The report leaves the machine: no query, fragment or user-info.
    f.insert(QStringLiteral("uri"), vlog::url(url));
    f.insert(QStringLiteral("host"), host);
    f.insert(QStringLiteral("ip"), ip);
    f.insert(QStringLiteral("app_id"), appId);
    f.insert(QStringLiteral("trans_layer"), QStringLiteral("cef"));
    f.insert(QStringLiteral("tl_code"), QString::number(netError));
    f.insert(QStringLiteral("app_layer"), QStringLiteral("http"));
    f.insert(QStringLiteral("al_method"), method);
    f.insert(QStringLiteral("al_code"), QString::number(httpCode));
    f.insert(QStringLiteral("retry_count"), QStringLiteral("0"));
    f.insert(QStringLiteral("sample_rate"), sampleText);
    f.insert(QStringLiteral("duration"), QString::number(durationMs));
    f.insert(QStringLiteral("plugin_ver"), pluginVer);
    f.insert(QStringLiteral("pid"), QString::number(ids.pid));
    f.insert(QStringLiteral("browserid"), ids.browserId);
    // Only the session id is left out when empty; the other keys are in every map, even with an
    // empty value.
    if (!ids.sessionId.isEmpty())
        f.insert(QStringLiteral("sessionid"), ids.sessionId);
    return f;
}

} // namespace vcefreliability
