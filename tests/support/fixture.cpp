/*
 * Turns the Qt event loop by hand for tests and keeps the process-wide values they set or read.
 * Both loops follow processEvents() with an explicit send of DeferredDelete events, because
 * processEvents() alone does not deliver those and objects given to deleteLater() would outlive
 * the wait.
 */
#include "tests/support/fixture.h"

#include "hostapi/vrt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace vtest {

QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

void setPluginSetting(const QString &key, const QVariant &value)
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
}

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // Asks pred() once more after the deadline, so a condition that another thread met since
        // the loop's own check still counts.
        if (timer.elapsed() > timeout.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

namespace {
double g_namedQtScale = 0;  // 0: not named on the command line
} // namespace

double namedQtScale()
{
    if (g_namedQtScale > 0)
        return g_namedQtScale;
    bool ok = false;
    const double env = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // Unset, unparsable, zero or negative text gives 1.0, while "1.25" gives 1.25.
    return ok && env > 0 ? env : 1.0;
}

void setNamedQtScale(double factor) { g_namedQtScale = factor; }

void pumpEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vtest
