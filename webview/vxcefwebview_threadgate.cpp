/*
 * Moves calls made on other threads to the Qt side and drops those that come too late. onQtThread
 * tells a caller whether it may run directly, queue posts the call through the application object,
 * and refused only logs. Each queued call tests the view just before it runs, so viewDestroyed
 * must be called on the thread that runs them.
 */
#include "webview/vxcefwebview_threadgate.h"

#include "hostapi/vxloggerlite.h"
#include "objectmodel/vxqtthreadcall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

namespace vxcef {

namespace {

const std::wstring kTag = L"VxCefWebView";

// The operation's name without its argument list.
QString operationName(const char *operation)
{
    const QString text = QString::fromLatin1(operation);
    const int paren = text.indexOf(QLatin1Char('('));
    // For example, "find(int)" becomes "find"; a name without a parenthesis stays whole.
    return paren < 0 ? text : text.left(paren);
}

void warn(const char *operation, const char *what)
{
    VxLoggerLite::writeWarning(
        kTag, QStringLiteral("%1 called off the Qt thread: %2").arg(operationName(operation), QLatin1String(what)).toStdWString());
}

} // namespace

// The thread is recorded here so that onQtThread needs no view later.
WebViewThreadGate::WebViewThreadGate(QObject *view)
    : m_thread(view->thread())
    , m_view(view)
{
}

bool WebViewThreadGate::onQtThread() const { return QThread::currentThread() == m_thread; }

void WebViewThreadGate::queue(const char *operation, std::function<void()> call)
{
    // A widget lives on the application's thread, so the application object
    // carries the call there; it outlives the view, so a late call can still
    // see that the view went away.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || applicationGoingAway(app)) {
        warn(operation, "dropped, the application is going away");
        return;
    }
    // Keeps the gate alive until the queued call has run, which requires the gate to be owned by a
    // shared_ptr.
    std::shared_ptr<WebViewThreadGate> self = shared_from_this();
    const bool posted = handOver(app, [&] {
        return QMetaObject::invokeMethod(
            app,
            [self, operation, call = std::move(call)] {
                if (!self->m_view) {
                    VxLoggerLite::writeWarning(
                        kTag, QStringLiteral("%1: dropped, the web view was destroyed before it ran")
                                  .arg(operationName(operation))
                                  .toStdWString());
                    return;
                }
                call();
            },
            Qt::QueuedConnection);
    });
    if (!posted)
        warn(operation, "dropped, the queued call was refused");
}

void WebViewThreadGate::refused(const char *operation)
{
    warn(operation, "refused, it answers on the Qt thread only");
}

void WebViewThreadGate::viewDestroyed() { m_view = nullptr; }

} // namespace vxcef
