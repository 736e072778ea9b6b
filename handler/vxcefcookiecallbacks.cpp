// The cookie manager's answers, delivered on the thread that asked.
#include "handler/vxcefcookiecallbacks.h"

#include "handler/cookie_convert.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "base/qt_handoff.h"

#include <QCoreApplication>
#include <QThread>

namespace {

const std::wstring kTag = L"VxCefCookieCallback";
// Held in a constant: the slot is the object's own, not the proxy's.
const char kCompleteSlot[] = "HandleCompleteInCallingThread";

void logDropped(const char *what)
{
    VxLoggerLite::writeWarning(kTag, QStringLiteral("%1 ended without an answer").arg(QLatin1String(what)).toStdWString());
}

// Queues the object's slot with a counted reference to itself; when that
// fails (logged), the reference goes again and the object answers
// neutrally as it dies.
template <class Interface, class... Args>
void queueSelfCall(QObject *object, Interface *self, const char *typeName, Args &&...args)
{
    // Counts the object up for the length of the queueing, so it cannot die midway. The type name
    // must match the slot's parameter as written, because Qt finds the slot by those names.
    vbase::qz_comptr<Interface> reference(self);
    if (!vxcef::invokeQueued(object, kCompleteSlot, kTag, QGenericArgument(typeName, &reference),
                             std::forward<Args>(args)...))
        VxLoggerLite::writeWarning(kTag, L"answer not queued; the caller hears the neutral answer");
}

// False without a service or when the conversion fails; the caller must then not use *seconds.
// Handed to fromEngineCookie as its time converter.
bool engineTimeToSeconds(const JSApiTime &time, int64_t *seconds)
{
    IJSApiCefService *service = GetJSApiCefService();
    return service && SUCCEEDED(service->TimeToTimeT(time, seconds));
}

} // namespace

void vxcef::destroyOnOwnThread(QObject *object)
{
    // Never inside the slot or engine call that let go of it. A finished
    // thread, or no application, runs no more events.
    QThread *own = object->thread();
    // With no event loop left, deleteLater would never take effect, so the object is deleted at
    // once, before this returns.
    if (!QCoreApplication::instance() || !own || own->isFinished())
        delete object;
    else
        vxcef::handOver(object, [object] { object->deleteLater(); });
}

// ---- set cookie ----

VxCefSetCookieCallback::~VxCefSetCookieCallback()
{
    // Without a function there is nobody to answer, so nothing is logged either. After a normal
    // answer run() has already emptied the function, and this block is skipped.
    if (m_function.isSet() && !m_function.ran()) {
        logDropped("set cookie");
        m_function.run(false);
    }
}

void VxCefSetCookieCallback::setFunction(Function function) { m_function.set(std::move(function)); }

HRESULT VxCefSetCookieCallback::OnComplete(bool success)
{
    // The answer is taken before queueing, so a repeated OnComplete does nothing. If queueing
    // fails it stays taken, and the destructor gives the neutral answer.
    if (m_answer.take())
        queueSelfCall<IJSApiCefSetCookieCallback>(this, this, "CefSetCookieCallbackPtr", Q_ARG(bool, success));
    return S_OK;
}

void VxCefSetCookieCallback::HandleCompleteInCallingThread(CefSetCookieCallbackPtr self, bool success)
{
    // Runs first because m_function is a member: self keeps the object alive until the caller's
    // function has returned.
    m_function.run(success);
    self.clear();  // may be the last reference
}

void VxCefSetCookieCallback::destroyOnLastRelease()
{
    vxcef::destroyOnOwnThread(this);
}

// ---- cookie visitor ----

VxCefCookieVisitor::~VxCefCookieVisitor()
{
    if (m_function.isSet() && !m_function.ran()) {
        // The engine had no cookie to visit, or let go of the visit.
        m_function.run(QList<QNetworkCookie>());
    }
}

void VxCefCookieVisitor::setFunction(Function function)
{
    // Read before the move, which leaves function in an unspecified state. Visit tests this flag
    // on the engine's thread and so leaves m_function to the object's own thread.
    m_collect = bool(function);
    m_function.set(std::move(function));
}

void VxCefCookieVisitor::setDeleteCookie(bool remove) { m_deleteCookie = remove ? 1 : 0; }

void VxCefCookieVisitor::setDeleteName(const QString &name) { m_deleteName = name; }

HRESULT VxCefCookieVisitor::Visit(const JSApiCookie &cookie, int32_t count, int32_t total, bool *deleteCookie)
{
    // With deletion on and the name "sid", cookie "sid" gives true and "lang" gives false; an
    // empty name matches every cookie. With deletion off the result is false.
    if (deleteCookie)
        *deleteCookie = m_deleteCookie == 1 && (m_deleteName.isEmpty() || cookie.name == m_deleteName);
    // Deletion is decided above, so a visitor without a function can still delete.
    if (!m_collect)
        return 1;
    m_cookies.append(vxcef::fromEngineCookie(cookie, engineTimeToSeconds));
    // count starts at 0: with a total of 3, the visit with count 2 is the last and sends the
    // answer.
    if (count == total - 1)
        finish();
    return 1;
}

void VxCefCookieVisitor::finish()
{
    // Visit and an outside caller may both get here; only the first queues the list.
    if (m_collect && m_answer.take())
        queueSelfCall<IJSApiCefCookieVisitor>(this, this, "CefCookieVisitorPtr");
}

void VxCefCookieVisitor::HandleCompleteInCallingThread(CefCookieVisitorPtr self)
{
    m_function.run(m_cookies);
    self.clear();
}

void VxCefCookieVisitor::destroyOnLastRelease()
{
    vxcef::destroyOnOwnThread(this);
}

// ---- delete cookies ----

VxCefDeleteCookiesCallback::~VxCefDeleteCookiesCallback()
{
    if (m_function.isSet() && !m_function.ran()) {
        logDropped("delete cookies");
        m_function.run(0);
    }
}

void VxCefDeleteCookiesCallback::setFunction(Function function) { m_function.set(std::move(function)); }

HRESULT VxCefDeleteCookiesCallback::OnComplete(int32_t count)
{
    // Q_ARG names int, as the slot's signature does, not int32_t.
    if (m_answer.take())
        queueSelfCall<IJSApiCefDeleteCookiesCallback>(this, this, "CefDeleteCookiesCallbackPtr",
                                                      Q_ARG(int, count));
    return S_OK;
}

void VxCefDeleteCookiesCallback::HandleCompleteInCallingThread(CefDeleteCookiesCallbackPtr self, int count)
{
    m_function.run(count);
    self.clear();
}

void VxCefDeleteCookiesCallback::destroyOnLastRelease()
{
    vxcef::destroyOnOwnThread(this);
}

// ---- completion ----

VxCefCompletionCallback::~VxCefCompletionCallback()
{
    // This answer carries no value, so the caller cannot tell a dropped completion from a real
    // one; only the log shows it.
    if (m_function.isSet() && !m_function.ran()) {
        logDropped("completion");
        m_function.run();
    }
}

void VxCefCompletionCallback::setFunction(Function function) { m_function.set(std::move(function)); }

HRESULT VxCefCompletionCallback::OnComplete()
{
    if (m_answer.take())
        queueSelfCall<IJSApiCefCompletionCallback>(this, this, "CefCompletionCallbackPtr");
    return S_OK;
}

void VxCefCompletionCallback::HandleCompleteInCallingThread(CefCompletionCallbackPtr self)
{
    m_function.run();
    self.clear();
}

// The last reference may be released on the engine's thread, while a QObject has to be deleted on
// its own.
void VxCefCompletionCallback::destroyOnLastRelease()
{
    vxcef::destroyOnOwnThread(this);
}
