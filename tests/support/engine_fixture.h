#pragma once
// Engine tests run in both thread layouts: thread 0 on a thread of its own,
// and thread 0 as the Qt main thread.
//
//   TEST_P(EngineLayoutTest, Something) { ... }
//   VTEST_ENGINE_LAYOUTS(EngineLayoutTest);

#include "hostsim/testing_engine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hostsim {
inline void PrintTo(EngineLayout layout, std::ostream *os) { *os << engineLayoutName(layout); }
} // namespace hostsim

namespace vtest {

class EngineLayoutTest : public ::testing::TestWithParam<hostsim::EngineLayout> {
protected:
    void SetUp() override;
    void TearDown() override;

    hostsim::EngineLayout layout() const { return GetParam(); }
    bool qtLayout() const { return GetParam() == hostsim::EngineLayout::Qt; }
};

std::string engineLayoutParamName(const ::testing::TestParamInfo<hostsim::EngineLayout> &info);

} // namespace vtest

#define VTEST_ENGINE_LAYOUTS(Fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(Layouts, Fixture,                                                     \
                             ::testing::Values(hostsim::EngineLayout::Separate,                     \
                                               hostsim::EngineLayout::Qt),                          \
                             ::vtest::engineLayoutParamName)
