// Adopted handles that are Qt's native windows go with them: when Qt
// destroys the platform window of a QWindow, the model destroys the window
// it adopted for that handle, as the system does with a destroyed window and
// its children.

#include "platform/win32_window_table.h"

#include "base/qt_handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QWindow>

namespace win32table {

namespace {

QWindow *qtWindowWithHandle(uintptr_t v)
{
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && uintptr_t(window->winId()) == v)
            return window;
    return nullptr;
}

void forget(uintptr_t v)
{
    bool adopted = withState([v](State &st) {
        auto it = st.windows.find(v);
        return it != st.windows.end() && it->second.foreign;
    });
    if (!adopted)
        return;
    destroyTree(v);
}

class Watcher : public QObject {
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            QWindow *window = static_cast<QWindow *>(object);
            window->removeEventFilter(this);
            forget(uintptr_t(window->winId()));
        }
        return false;
    }
};

// On the Qt thread only, like every QWindow.
void watchOnQtThread(uintptr_t v)
{
    static Watcher *watcher = new Watcher;  // lives as long as the application's windows
    if (QWindow *window = qtWindowWithHandle(v))
        window->installEventFilter(watcher);
}

} // namespace

void watchQtWindow(uintptr_t v)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication *>(app))
        return;
    if (QThread::currentThread() == app->thread())
        watchOnQtThread(v);
    else
        vxcef::handOver(app, [&] { QMetaObject::invokeMethod(app, [v] { watchOnQtThread(v); }, Qt::QueuedConnection); });
}

} // namespace win32table
