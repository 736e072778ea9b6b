#pragma once
// The objects through which the engine's cookie manager answers. Each is a
// QObject of the thread that made it and an engine callback: the engine
// answers on its own thread, the object queues its own slot
// HandleCompleteInCallingThread with a counted reference to itself, and the
// slot runs the caller's function on the making thread.
//
// The function runs exactly once: with the engine's first answer, or with
// the neutral value (false, no cookies, 0, nothing) when the object is
// answered neutrally or dropped unanswered. The last release deletes the
// object through its own thread's event loop.

#include "browserhost/cef_ref_types.h"
#include "hostapi/cef_client.h"
#include "base/vcomobject.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

namespace vxcef {

// The caller's function, run at most once, on the object's own thread.
template <class... Args>
class OnceFunction {
public:
    using Function = std::function<void(Args...)>;
    void set(Function function) { m_function = std::move(function); }
    bool isSet() const { return bool(m_function); }
    bool ran() const { return m_ran; }
    void run(Args... args)
    {
        if (m_ran)
            return;
        m_ran = true;
        Function function = std::move(m_function);
        m_function = nullptr;
        if (function)
            function(args...);
    }

private:
    Function m_function;
    bool m_ran = false;
};

// Any thread: true for the first answer only.
class FirstAnswer {
public:
    bool take() { return !m_taken.exchange(true, std::memory_order_acq_rel); }

private:
    std::atomic<bool> m_taken{false};
};

// Deletes object through its own thread's event loop.
void destroyOnOwnThread(QObject *object);

} // namespace vxcef

class VxCefSetCookieCallback : public QObject, public IJSApiCefSetCookieCallback {
    Q_OBJECT
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefSetCookieCallback>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefSetCookieCallback>>;
    using Function = std::function<void(bool)>;

    ~VxCefSetCookieCallback() override;
    void setFunction(Function function);
    HRESULT OnComplete(bool success) override;
    void destroyOnLastRelease();

public slots:
    void HandleCompleteInCallingThread(CefSetCookieCallbackPtr self, bool success);

private:
    vxcef::OnceFunction<bool> m_function;
    vxcef::FirstAnswer m_answer;
};

class VxCefCookieVisitor : public QObject, public IJSApiCefCookieVisitor {
    Q_OBJECT
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefCookieVisitor>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefCookieVisitor>>;
    using Function = std::function<void(QList<QNetworkCookie>)>;

    ~VxCefCookieVisitor() override;
    void setFunction(Function function);
    // Every visited cookie is deleted.
    void setDeleteCookie(bool remove);
    // Only visited cookies of this name are deleted (with setDeleteCookie).
    void setDeleteName(const QString &name);
    HRESULT Visit(const JSApiCookie &cookie, int32_t count, int32_t total, bool *deleteCookie) override;
    // Answers with what was collected so far (nothing, when the engine has
    // no cookie to visit).
    void finish();
    void destroyOnLastRelease();

public slots:
    void HandleCompleteInCallingThread(CefCookieVisitorPtr self);

private:
    vxcef::OnceFunction<QList<QNetworkCookie>> m_function;
    bool m_collect = false;          // set with the function, before the engine has the object
    QList<QNetworkCookie> m_cookies; // engine thread until the answer is queued
    int32_t m_deleteCookie = 0;
    QString m_deleteName;
    vxcef::FirstAnswer m_answer;
};

class VxCefDeleteCookiesCallback : public QObject, public IJSApiCefDeleteCookiesCallback {
    Q_OBJECT
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefDeleteCookiesCallback>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefDeleteCookiesCallback>>;
    using Function = std::function<void(int)>;

    ~VxCefDeleteCookiesCallback() override;
    void setFunction(Function function);
    HRESULT OnComplete(int32_t count) override;
    void destroyOnLastRelease();

public slots:
    void HandleCompleteInCallingThread(CefDeleteCookiesCallbackPtr self, int count);

private:
    vxcef::OnceFunction<int> m_function;
    vxcef::FirstAnswer m_answer;
};

class VxCefCompletionCallback : public QObject, public IJSApiCefCompletionCallback {
    Q_OBJECT
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefCompletionCallback>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefCompletionCallback>>;
    using Function = std::function<void()>;

    ~VxCefCompletionCallback() override;
    void setFunction(Function function);
    HRESULT OnComplete() override;
    void destroyOnLastRelease();

public slots:
    void HandleCompleteInCallingThread(CefCompletionCallbackPtr self);

private:
    vxcef::OnceFunction<> m_function;
    vxcef::FirstAnswer m_answer;
};

using VxCefSetCookieCallbackObject = vbase::VComObject<VxCefSetCookieCallback>;
using VxCefCookieVisitorObject = vbase::VComObject<VxCefCookieVisitor>;
using VxCefDeleteCookiesCallbackObject = vbase::VComObject<VxCefDeleteCookiesCallback>;
using VxCefCompletionCallbackObject = vbase::VComObject<VxCefCompletionCallback>;
