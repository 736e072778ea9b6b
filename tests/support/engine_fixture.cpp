#include "tests/support/engine_fixture.h"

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

} // namespace vtest
