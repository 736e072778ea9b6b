// Test entry: one offscreen QApplication per process and a settings folder
// of its own, so settings read once per process start clean in every test.

#include "hostsim/testing.h"
#include "base/qt_handoff.h"
#include "hostsim/testing_engine.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QByteArray>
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

    // Delays the module asks of the engine (a zoom's 500 ms) are not waited
    // out; the tests of those delays set the engine's real ones.
    hostsim::setDelayedTaskScale(0);

    ::testing::InitGoogleMock(&argc, argv);
    // The scale factor a scaled run is meant for, apart from the
    // environment that should carry it.
    const QByteArray scaleFlag("--qt-scale=");
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith(scaleFlag)) {
            bool ok = false;
            const double factor = QByteArray(argv[i]).mid(scaleFlag.size()).toDouble(&ok);
            if (!ok || factor <= 0) {
                std::fprintf(stderr, "bad %s\n", argv[i]);
                return 2;
            }
            vtest::setNamedQtScale(factor);
        }
    QApplication app(argc, argv);
    vxcef::watchQtHandOffs();
    return RUN_ALL_TESTS();
}
