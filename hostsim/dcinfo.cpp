// The simulated host's data collection: records every event posted and
// samples it as the host would, with a seeded generator so a test can
// repeat a run.
#include "hostapi/dcinfo.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <mutex>

#include <random>

namespace {

// Stands in for the host's data-collection client: it stores each posted event, draws whether
// sampling would keep it, and hands the results to tests. The switches, the generator, both event
// lists and their counters sit in one DcState under one mutex. The static client object holds no
// data of its own; instance() only decides whether callers get to see it.
class SimDcInfo final : public VDcInfoC {
public:
    SimDcInfo() = default;
    ~SimDcInfo() override = default;
};

struct DcState {
    std::mutex mutex;
    bool present = true;
    bool appPresent = true;
    bool polished = true;
    std::mt19937 generator{1u};
    QVector<hostsim::DcEvent> posted;
    QVector<hostsim::DcEvent> kept;
    // Totals since the last clear. The lists are trimmed to the newest events, so these can be
    // larger than the list sizes.
    int postedCount = 0;
    int keptCount = 0;
};

DcState &state()
{
    static DcState s;
    return s;
}

SimDcInfo &client()
{
    static SimDcInfo c;
    return c;
}

} // namespace

VDcInfoC::VDcInfoC() = default;
VDcInfoC::~VDcInfoC() = default;

VDcInfoC *VDcInfoC::instance()
{
    const bool present = hostsim::withLock(state(), [](DcState &s) { return s.present; });
    return present ? &client() : nullptr;
}

bool VDcInfoC::isPolished()
{
    return hostsim::withLock(state(), [](DcState &s) { return s.polished; });
}

void VDcInfoC::postGeneralEvent(const QString &name, const QHash<QString, QString> &fields, unsigned int value1,
                                unsigned int value2, VDcProbability probability, bool flag)
{
    // Starts as not kept; the draw follows under the lock because the generator is shared.
    hostsim::DcEvent e{name, fields, value1, value2, int(probability), flag, false};
    hostsim::withLock(state(), [&](DcState &s) {
        // A probability below 1 keeps everything, as one in one.
        const int oneIn = e.probability > 1 ? e.probability : 1;
        // A probability of 100 draws from 0 to 99 and keeps the event on 0, about one in a
        // hundred. With 1 the range is 0 to 0, so the event is kept every time.
        e.kept = std::uniform_int_distribution<int>(0, oneIn - 1)(s.generator) == 0;
        ++s.postedCount;
        // Stored after the draw, so the posted list also shows which events were kept.
        s.posted.push_back(e);
        records::keepNewest(s.posted);
        if (e.kept) {
            ++s.keptCount;
            s.kept.push_back(e);
            records::keepNewest(s.kept);
        }
    });
}

namespace hostsim {

void setDcInfoPresent(bool present) { storeLocked(state(), &DcState::present, present); }
void setAppDcInfoPresent(bool present) { storeLocked(state(), &DcState::appPresent, present); }
bool appDcInfoPresent()
{
    return withLock(state(), [](DcState &s) { return s.appPresent; });
}
void setDcInfoPolished(bool polished) { storeLocked(state(), &DcState::polished, polished); }

void setDcSamplingSeed(uint32_t seed)
{
    // Restarts the sequence: the same seed followed by the same posts keeps the same events.
    withLock(state(), [&](DcState &s) { s.generator.seed(seed); });
}

QVector<DcEvent> dcPostedEvents()
{
    return withLock(state(), [](DcState &s) { return s.posted; });
}

QVector<DcEvent> dcKeptEvents()
{
    return withLock(state(), [](DcState &s) { return s.kept; });
}

int dcPostedCount()
{
    return withLock(state(), [](DcState &s) { return s.postedCount; });
}

int dcKeptCount()
{
    return withLock(state(), [](DcState &s) { return s.keptCount; });
}

QVector<DcEvent> dcPostedEvents(const QString &name)
{
    QVector<DcEvent> out;
    // Searches a copy, so the lock is not held meanwhile. Events already trimmed from the list are
    // not found.
    for (const DcEvent &e : dcPostedEvents()) {
        if (e.name == name)
            out.push_back(e);
    }
    return out;
}

void clearDcEvents()
{
    // Leaves the generator and the switches alone; a test that wants the same draws again must
    // also set the seed.
    withLock(state(), [](DcState &s) {
        s.posted.clear();
        s.kept.clear();
        s.postedCount = 0;
        s.keptCount = 0;
    });
}

} // namespace hostsim
