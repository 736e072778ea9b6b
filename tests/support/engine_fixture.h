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
#include <tuple>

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

// Lets queued work finish on both sides, stops the engine and expects that
// it left nothing behind: no live fake, no call on a wrong engine thread.
void stopEngineExpectingClean();

// A table of cases run in both layouts; Case has a `name`.
//
//   class Things : public EngineLayoutTableTest<ThingCase> {};
//   TEST_P(Things, Table) { const ThingCase &c = tableCase(); ... }
//   VTEST_ENGINE_LAYOUTS_TABLE(Things, kThingCases);
template <class Case>
class EngineLayoutTableTest : public ::testing::TestWithParam<std::tuple<hostsim::EngineLayout, Case>> {
protected:
    void SetUp() override { hostsim::startEngine(layout()); }
    void TearDown() override
    {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        hostsim::stopEngine();
    }

    hostsim::EngineLayout layout() const { return std::get<0>(this->GetParam()); }
    bool qtLayout() const { return layout() == hostsim::EngineLayout::Qt; }
    const Case &tableCase() const { return std::get<1>(this->GetParam()); }

public:
    static std::string paramName(const ::testing::TestParamInfo<std::tuple<hostsim::EngineLayout, Case>> &info)
    {
        return std::string(std::get<1>(info.param).name) + "_" + hostsim::engineLayoutName(std::get<0>(info.param));
    }
};

} // namespace vtest

#define VTEST_ENGINE_LAYOUTS(Fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(Layouts, Fixture,                                                     \
                             ::testing::Values(hostsim::EngineLayout::Separate,                     \
                                               hostsim::EngineLayout::Qt),                          \
                             ::vtest::engineLayoutParamName)

#define VTEST_ENGINE_LAYOUTS_TABLE(Fixture, cases)                                                 \
    INSTANTIATE_TEST_SUITE_P(Layouts, Fixture,                                                     \
                             ::testing::Combine(::testing::Values(hostsim::EngineLayout::Separate,  \
                                                                  hostsim::EngineLayout::Qt),       \
                                                ::testing::ValuesIn(cases)),                        \
                             Fixture::paramName)
