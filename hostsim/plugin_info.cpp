/*
 * Stands in for the plugin info collector: it notes each reported module name, keeps the newest
 * ones, and answers with a preset result. One mutex guards both, so reports and readers may be on
 * different threads.
 */
#include "hostapi/plugin_info.h"
#include "hostsim/testing.h"
#include "platform/bounded_records.h"

#include <mutex>

namespace {
std::mutex g_mutex;
QStringList g_reports;
bool g_result = true;
} // namespace

bool VPluginInfoCollector::collectRunInfoByModuleName(const QString &moduleName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reports.push_back(moduleName);
    records::keepNewest(g_reports);
    return g_result;
}

namespace hostsim {

QStringList runInfoReports()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return records::ownCopy(g_reports);
}

void setRunInfoResult(bool ok)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_result = ok;
}

} // namespace hostsim
