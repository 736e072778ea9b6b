#include "handler/vxcefhandler.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

// The frame rate is read once per process: later changes are not seen.
TEST(VxCefHandlerSettings, OsrFrameRateReadOnce)
{
    vtest::setPluginSetting(QStringLiteral("osr_rate"), 60);
    EXPECT_EQ(VxCefHandler::osrFrameRate(), 60);
    vtest::setPluginSetting(QStringLiteral("osr_rate"), 24);
    EXPECT_EQ(VxCefHandler::osrFrameRate(), 60);
}

TEST(VxCefHandlerSettings, OsrFrameRateBelowOneGives15)
{
    vtest::setPluginSetting(QStringLiteral("osr_rate"), 0);
    EXPECT_EQ(VxCefHandler::osrFrameRate(), 15);
}
