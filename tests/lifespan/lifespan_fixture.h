#pragma once
// The fixture of the life-span tests: each starts with an empty call log and
// must leave no fake engine object alive and no call on a wrong engine thread.

#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace lifespantest {

using vtest::CallLog;
using vtest::refCount;
using BrowserSet = vtest::RecordingBrowserSet;

class FakeEngineTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        CallLog::instance().clear();
        hostsim::clearLog();
        hostsim::resetWrongThreadCalls();
        m_liveBefore = vtest::liveFakes().load();
    }
    void TearDown() override
    {
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
        vtest::EngineLayoutTest::TearDown();
        vtest::pumpEvents();
        EXPECT_EQ(vtest::liveFakes().load(), m_liveBefore) << "fake engine objects left alive";
    }
    int m_liveBefore = 0;
};

inline void postTo(int threadId, std::function<void()> fn)
{
    ASSERT_TRUE(vtest::postToEngine(threadId, std::move(fn)));
}

using vtest::runOnEngine;

// A handler initialised in the mode; the pointer holds the test's reference.
inline vbase::qz_comptr<VxCefHandlerObject> makeHandler(int mode = 1)
{
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(vtest::newHandler(mode));
    return handler;
}

} // namespace lifespantest
