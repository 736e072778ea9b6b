/*
 * Chooses the thread on which a cookie command's answer is delivered and queues the answer there.
 * Each CallerThread keeps an empty QObject on that thread as the target of the queued calls, and
 * its destructor queues the object's deletion behind them.
 */
#include "webview/vxcefwebview_answer.h"

#include "hostapi/vxloggerlite.h"
#include "base/qt_handoff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vxweb {

namespace {

const std::wstring kTag = L"VxCefWebView";

QThread *answeringThread()
{
    QThread *current = QThread::currentThread();
    // A worker thread without an event dispatcher would never run a queued call, so its answers go
    // to the application's thread. Before an application object exists, the current thread is
    // used.
    if (QAbstractEventDispatcher::instance(current) || !QCoreApplication::instance())
        return current;
    return QCoreApplication::instance()->thread();
}

} // namespace

CallerThread::CallerThread() : m_context(new QObject)
{
    // Done at construction, because a QObject can be moved only from the thread it lives on.
    QThread *thread = answeringThread();
    if (thread != m_context->thread())
        m_context->moveToThread(thread);
}

CallerThread::~CallerThread()
{
    // After every answer queued to it; a finished thread runs no more events.
    QThread *thread = m_context->thread();
    if (thread && thread != QThread::currentThread() && thread->isFinished())
        delete m_context;
    else
        vxcef::handOver(m_context, [this] { m_context->deleteLater(); });
}

bool CallerThread::isCurrent() const { return QThread::currentThread() == m_context->thread(); }

bool CallerThread::post(std::function<void()> fn) const
{
    if (vxcef::handOver(m_context,
                        [&] { return QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection); }))
        return true;
    VxLoggerLite::writeWarning(kTag, L"cookie command answer not queued");
    return false;
}

void logUnanswered(const char *what)
{
    VxLoggerLite::writeWarning(kTag, QStringLiteral("%1 ended without an answer; the neutral answer follows")
                                         .arg(QLatin1String(what))
                                         .toStdWString());
}

} // namespace vxweb
