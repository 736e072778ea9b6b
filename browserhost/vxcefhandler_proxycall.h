#pragma once
// How engine-thread code of the client handler reaches its proxy.
//
// What a call needs of the proxy reference, at the three strengths the
// callbacks use:
//   None  - invoke on whatever the reference holds; nothing without a proxy
//   Set   - the proxy reference is set
//   Alive - set, and the proxy's guarded pointer to the web-view private is
//           set; asked through vxProxyHasPrivate(const Proxy&), which the
//           proxy provides next to its class.
//
// Calls: notifications are queued; answers the engine waits for go through
// vxcef::callAndWait (objectmodel/vxqtthreadcall.h), except those the proxy
// answers from values it publishes, which are read on the caller's thread. A failed invocation is
// logged under the caller's tag, never dropped silently.

#include "hostapi/vxloggerlite.h"
#include "objectmodel/vxqtthreadcall.h"

#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <string>
#include <utility>

namespace vxcef {

enum class ProxyNeed { None, Set, Alive };

template <class Proxy>
bool proxyMeets(const QSharedPointer<Proxy> &proxy, ProxyNeed need)
{
    if (!proxy)
        return false;
    if (need == ProxyNeed::Alive)
        return vxProxyHasPrivate(*proxy);
    return true;
}

inline void logFailedInvoke(const std::wstring &tag, const char *method)
{
    VxLoggerLite::writeWarning(
        tag, QStringLiteral("invokeMethod failed: %1").arg(QLatin1String(method)).toStdWString());
}

// Args are Q_ARG / Q_RETURN_ARG values, as QMetaObject::invokeMethod takes them.
template <class... Args>
bool invokeLogged(QObject *target, const char *method, Qt::ConnectionType type, const std::wstring &tag,
                  Args &&...args)
{
    if (!target)
        return false;
    const auto invoke = [&] { return QMetaObject::invokeMethod(target, method, type, std::forward<Args>(args)...); };
    const bool ok = type == Qt::QueuedConnection ? handOver(target, invoke) : invoke();
    if (!ok)
        logFailedInvoke(tag, method);
    return ok;
}

template <class... Args>
bool invokeQueued(QObject *target, const char *method, const std::wstring &tag, Args &&...args)
{
    return invokeLogged(target, method, Qt::QueuedConnection, tag, std::forward<Args>(args)...);
}

// The slot runs on target's thread while the caller waits; true when it ran.
template <class... Args>
bool invokeAndWait(QObject *target, const char *method, const std::wstring &tag, Args &&...args)
{
    if (!target)
        return false;
    bool invoked = false;
    const bool ran = callAndWait(target, method, tag, [&] {
        invoked = QMetaObject::invokeMethod(target, method, Qt::DirectConnection, args...);
    });
    if (ran && !invoked)
        logFailedInvoke(tag, method);
    return ran && invoked;
}

// For slots that answer from values the proxy publishes for engine threads:
// the slot runs on the caller's thread, with no wait for the proxy's.
template <class Proxy, class... Args>
bool readFromProxy(const QSharedPointer<Proxy> &proxy, ProxyNeed need, const char *method,
                   const std::wstring &tag, Args &&...args)
{
    if (!proxyMeets(proxy, need))
        return false;
    return invokeLogged(static_cast<QObject *>(proxy.data()), method, Qt::DirectConnection, tag,
                        std::forward<Args>(args)...);
}

// The same through a proxy reference, after checking what the call needs of
// it; answers whether the call was made.
template <class Proxy, class... Args>
bool queueToProxy(const QSharedPointer<Proxy> &proxy, ProxyNeed need, const char *method,
                  const std::wstring &tag, Args &&...args)
{
    if (!proxyMeets(proxy, need))
        return false;
    return invokeQueued(static_cast<QObject *>(proxy.data()), method, tag, std::forward<Args>(args)...);
}

template <class Proxy, class... Args>
bool callProxyAndWait(const QSharedPointer<Proxy> &proxy, ProxyNeed need, const char *method,
                      const std::wstring &tag, Args &&...args)
{
    if (!proxyMeets(proxy, need))
        return false;
    return invokeAndWait(static_cast<QObject *>(proxy.data()), method, tag, std::forward<Args>(args)...);
}

// The same with a plain member call on the proxy's thread: for the hot
// navigation path, where a lookup of the slot by name costs more than the
// slot itself. fn takes the proxy.
template <class Proxy, class Fn>
bool callOnProxyAndWait(const QSharedPointer<Proxy> &proxy, ProxyNeed need, const char *what,
                        const std::wstring &tag, Fn &&fn)
{
    if (!proxyMeets(proxy, need))
        return false;
    Proxy *target = proxy.data();
    return callAndWait(target, what, tag, [&] { fn(*target); });
}

} // namespace vxcef
