#include "hostapi/plugin_info.h"
#include "hostsim/testing.h"
#include "platform/bounded_records.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_reports;
bool g_result = true;
} // namespace

bool VPluginInfoCollector::collectRunInfoByModuleName(const QString &moduleName)
{
    QMutexLocker lock(&g_mutex);
    g_reports.push_back(moduleName);
    records::keepNewest(g_reports);
    return g_result;
}

namespace hostsim {

QStringList runInfoReports()
{
    QMutexLocker lock(&g_mutex);
    return g_reports;
}

void setRunInfoResult(bool ok)
{
    QMutexLocker lock(&g_mutex);
    g_result = ok;
}

} // namespace hostsim
