/*
 * Starts and stops the simulated engine around a test, and offers a stricter stop that checks for
 * live fakes and wrong-thread calls.
 */
#include "tests/support/engine_fixture.h"

#include "tests/support/fixture.h"

namespace vtest {

void EngineLayoutTest::SetUp()
{
    hostsim::startEngine(GetParam());
}

void EngineLayoutTest::TearDown()
{
    EXPECT_TRUE(hostsim::waitEngineIdle());
    hostsim::stopEngine();
}

std::string engineLayoutParamName(const ::testing::TestParamInfo<hostsim::EngineLayout> &info)
{
    return hostsim::engineLayoutName(info.param);
}

void stopEngineExpectingClean()
{
    // Work on one side can queue more on the other, so both are drained twice before stopping.
    pumpEvents();
    hostsim::waitEngineIdle();
    pumpEvents();
    EXPECT_TRUE(hostsim::waitEngineIdle());
    hostsim::stopEngine();
    pumpEvents();
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
}

} // namespace vtest
