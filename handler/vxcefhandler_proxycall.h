#pragma once
// How engine-thread code of the client handler reaches its proxy.
//
// Attachment tests, at the three strengths the callbacks use:
//   None  - invoke on whatever the reference holds; nothing without a proxy
//   Set   - the proxy reference is set
//   Alive - set, and the proxy's guarded pointer to the web-view private is
//           set; asked through vxProxyHasPrivate(const Proxy&), which the
//           proxy provides next to its class.
//
// Calls: notifications are queued; answers the engine waits for are a
// direct call on the proxy's thread and a blocking queued call from any
// other thread (a blocking call to one's own thread would deadlock). A
// failed invocation is logged under the caller's tag, never dropped
// silently.

#include "hostapi/vxloggerlite.h"

#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <string>
#include <utility>

namespace vxcef {

enum class ProxyTest { None, Set, Alive };

template <class Proxy>
bool proxyPasses(const QSharedPointer<Proxy> &proxy, ProxyTest test)
{
    if (!proxy)
        return false;
    if (test == ProxyTest::Alive)
        return vxProxyHasPrivate(*proxy);
    return true;
}

inline Qt::ConnectionType syncConnectionFor(const QObject *target)
{
    return QThread::currentThread() == target->thread() ? Qt::DirectConnection
                                                         : Qt::BlockingQueuedConnection;
}

inline void logFailedInvoke(const std::wstring &tag, const char *method)
{
    VxLoggerLite::writeWarning(
        tag, QStringLiteral("invokeMethod failed: %1").arg(QLatin1String(method)).toStdWString());
}

// Args are Q_ARG / Q_RETURN_ARG values, as QMetaObject::invokeMethod takes them.
template <class... Args>
bool invokeWith(QObject *target, const char *method, Qt::ConnectionType type,
                const std::wstring &tag, Args &&...args)
{
    if (!target)
        return false;
    const bool ok = QMetaObject::invokeMethod(target, method, type, std::forward<Args>(args)...);
    if (!ok)
        logFailedInvoke(tag, method);
    return ok;
}

template <class... Args>
bool invokeQueued(QObject *target, const char *method, const std::wstring &tag, Args &&...args)
{
    return invokeWith(target, method, Qt::QueuedConnection, tag, std::forward<Args>(args)...);
}

template <class... Args>
bool invokeSync(QObject *target, const char *method, const std::wstring &tag, Args &&...args)
{
    if (!target)
        return false;
    return invokeWith(target, method, syncConnectionFor(target), tag, std::forward<Args>(args)...);
}

// The same through a proxy reference, after the attachment test; answers
// whether the call was made.
template <class Proxy, class... Args>
bool queueToProxy(const QSharedPointer<Proxy> &proxy, ProxyTest test, const char *method,
                  const std::wstring &tag, Args &&...args)
{
    if (!proxyPasses(proxy, test))
        return false;
    return invokeQueued(static_cast<QObject *>(proxy.data()), method, tag, std::forward<Args>(args)...);
}

template <class Proxy, class... Args>
bool callProxySync(const QSharedPointer<Proxy> &proxy, ProxyTest test, const char *method,
                   const std::wstring &tag, Args &&...args)
{
    if (!proxyPasses(proxy, test))
        return false;
    return invokeSync(static_cast<QObject *>(proxy.data()), method, tag, std::forward<Args>(args)...);
}

} // namespace vxcef
