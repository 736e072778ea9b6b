// The simulated host's account extension: records each call; the two
// bool operations answer what the test set.
#include "hostapi/orv_extension.h"
#include "hostsim/testing_engine.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <mutex>

namespace {

// The member has to be called mutex, since withLock and storeLocked lock it by that name.
struct OrvState {
    std::mutex mutex;
    // Stays as last set; clearing the recorded calls does not reset it.
    bool answer = true;
    QVector<hostsim::HostCall> calls;
};

OrvState &state()
{
    static OrvState s;
    return s;
}

void note(const char *op, QVariantList args)
{
    // Built on the calling thread before the lock is taken, so the record names the engine thread
    // the call came in on.
    hostsim::HostCall call{QString::fromLatin1(op), std::move(args), hostsim::currentEngineThread()};
    hostsim::withLock(state(), [&](OrvState &s) {
        s.calls.push_back(std::move(call));
        records::keepNewest(s.calls);
    });
}

bool answer()
{
    return hostsim::withLock(state(), [](OrvState &s) { return s.answer; });
}

} // namespace

bool VOrvExtension::registerAuthInfo(const QString &first, const QString &second, IVOrvAuthInfo *authInfo)
{
    // The pointer is stored as a plain number and no reference is taken: a test can compare it,
    // but must not count on the object still being alive.
    note("registerAuthInfo",
         {first, second, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(authInfo))});
    return answer();
}

bool VOrvExtension::associateAuthInfoId(int32_t browserId, const QString &first, const QString &second)
{
    note("associateAuthInfoId", {browserId, first, second});
    return answer();
}

void VOrvExtension::reportTrackAuthInfo(int32_t browserId, const QString &url)
{
    note("reportTrackAuthInfo", {browserId, url});
}

namespace hostsim {

QVector<HostCall> orvExtensionCalls()
{
    // withLock makes the caller's own copy while the lock is still held, so later calls do not
    // touch the returned array.
    return withLock(state(), [](OrvState &s) { return s.calls; });
}

void clearOrvExtensionCalls()
{
    withLock(state(), [](OrvState &s) { s.calls.clear(); });
}

void setOrvExtensionAnswer(bool ok)
{
    storeLocked(state(), &OrvState::answer, ok);
}

} // namespace hostsim
