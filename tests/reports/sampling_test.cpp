// The simulated host's sampling of posted events.
#include "hostapi/dcinfo.h"
#include "hostsim/testing_host.h"

#include <gtest/gtest.h>

namespace {

QVector<bool> keptPattern(uint32_t seed, int count, VDcProbability probability)
{
    hostsim::clearDcEvents();
    hostsim::setDcSamplingSeed(seed);
    for (int i = 0; i < count; ++i)
        VDcInfoC::instance()->postGeneralEvent(QStringLiteral("e"), {{QStringLiteral("i"), QString::number(i)}}, 0, 0,
                                               probability, true);
    QVector<bool> kept;
    for (const hostsim::DcEvent &e : hostsim::dcPostedEvents())
        kept.push_back(e.kept);
    return kept;
}

TEST(DcSampling, OneSeedTwiceKeepsTheSameEvents)
{
    const QVector<bool> first = keptPattern(7, 500, VDcProbability_100);
    const QVector<bool> second = keptPattern(7, 500, VDcProbability_100);
    EXPECT_EQ(first, second);
    EXPECT_NE(keptPattern(8, 500, VDcProbability_100), first);
}

TEST(DcSampling, OneInAHundredOfAHundredThousand)
{
    hostsim::clearDcEvents();
    hostsim::setDcSamplingSeed(12345);
    for (int i = 0; i < 100000; ++i)
        VDcInfoC::instance()->postGeneralEvent(QStringLiteral("e"), {}, 0, 0, VDcProbability_100, true);
    EXPECT_EQ(hostsim::dcPostedCount(), 100000);
    EXPECT_NEAR(hostsim::dcKeptCount(), 1000, 160);
    // The records stay bounded.
    EXPECT_EQ(hostsim::dcPostedEvents().size(), 1000);
    EXPECT_LE(hostsim::dcKeptEvents().size(), 1000);
}

TEST(DcSampling, ProbabilityOneKeepsEverything)
{
    const QVector<bool> kept = keptPattern(3, 200, VDcProbability_1);
    EXPECT_EQ(kept.count(true), 200);
}

} // namespace
