// Test entry: one offscreen QApplication per process and a settings folder
// of its own, so settings read once per process start clean in every test.

#include "hostsim/testing.h"
#include "base/qt_handoff.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configDir;
    if (!configDir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary settings folder\n");
        return 2;
    }
    qputenv("XDG_CONFIG_HOME", configDir.path().toLocal8Bit());
#ifdef VCEF_LOG_CAPTURE_FILE
    // Every test process adds its log to the file the suite's last test scans.
    hostsim::setLogCaptureFile(QStringLiteral(VCEF_LOG_CAPTURE_FILE));
#endif

    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    vxcef::watchQtHandOffs();
    return RUN_ALL_TESTS();
}
