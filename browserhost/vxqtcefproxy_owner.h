#pragma once
// What the browser host needs of a client handler beyond its interface: the
// proxy that reaches the handler's web view. The handler sits above the
// browser host, so the host asks for this side of it, not for the handler.

#include <QSharedPointer>

class VxQtCefProxy;

class VxQtCefProxyOwner {
public:
    virtual QSharedPointer<VxQtCefProxy> proxy() const = 0;

protected:
    VxQtCefProxyOwner() = default;
    VxQtCefProxyOwner(const VxQtCefProxyOwner &) = default;
    VxQtCefProxyOwner &operator=(const VxQtCefProxyOwner &) = default;
    ~VxQtCefProxyOwner() = default;
};
