// The simulated web-debug switch and account extension.
#include "hostapi/host_extension.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <mutex>

namespace {

struct ExtensionState {
    std::mutex mutex;
    bool webDebug = false;
    QVector<hostsim::HostCall> calls;
};

ExtensionState &extension()
{
    static ExtensionState s;
    return s;
}

void record(const char *op, QVariantList args)
{
    hostsim::withLock(extension(), [&](ExtensionState &s) {
        s.calls.push_back(hostsim::HostCall{QString::fromLatin1(op), std::move(args)});
        records::keepNewest(s.calls);
    });
}

} // namespace

bool VWebViewDebugFlag::IsEnableWebDebug()
{
    return hostsim::withLock(extension(), [](ExtensionState &s) { return s.webDebug; });
}

int32_t VOrvExtension::registerAuthInfo(const QString &first, const QString &second, void *reserved)
{
    record("registerAuthInfo", {first, second, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(reserved))});
    return 0;
}

int32_t VOrvExtension::associateAuthInfoId(int32_t browserId, const QString &first, const QString &second)
{
    record("associateAuthInfoId", {browserId, first, second});
    return 0;
}

void VOrvExtension::reportTrackAuthInfo(int32_t browserId, const QString &url)
{
    record("reportTrackAuthInfo", {browserId, url});
}

namespace hostsim {

void setWebDebugEnabled(bool on) { storeLocked(extension(), &ExtensionState::webDebug, on); }

QVector<HostCall> orvExtensionCalls()
{
    return withLock(extension(), [](ExtensionState &s) { return s.calls; });
}

void clearOrvExtensionCalls()
{
    withLock(extension(), [](ExtensionState &s) { s.calls.clear(); });
}

} // namespace hostsim
