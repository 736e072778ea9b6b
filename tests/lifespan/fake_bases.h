#pragma once
// Do-nothing engine objects that record every call in the shared call log
// ("host.CloseBrowser", ...) and count themselves while alive; tests override
// what they answer.

#include "tests/support/fake_engine.h"

#include <QString>

#include <atomic>

namespace lifespantest {

using vtest::CallLog;

inline void note(const QString &op) { CallLog::instance().add(op); }

// Counts the test's live fake objects.
class Counted {
public:
    Counted() { ++live(); }
    Counted(const Counted &) { ++live(); }
    ~Counted() { --live(); }
    static std::atomic<int> &live()
    {
        static std::atomic<int> n{0};
        return n;
    }
};

// A default-answering fake of Iface that notes each call under the prefix.
template <template <class> class Defaults, class Iface>
class Noted : public Defaults<Iface>, public Counted {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<Iface>, vbase::InterfaceEntry<IUnknown, Iface>>;

protected:
    explicit Noted(const char *prefix) : m_prefix(prefix) {}
    void called(const char *op) override { note(QString::fromLatin1(m_prefix) + QLatin1Char('.') + QLatin1String(op)); }

private:
    const char *m_prefix;
};

class BrowserHostBase : public Noted<vtest::DefaultBrowserHost, IJSApiCefBrowserHost> {
protected:
    BrowserHostBase() : Noted("host") {}
};

class BrowserBase : public Noted<vtest::DefaultBrowser, IJSApiCefBrowser> {
protected:
    BrowserBase() : Noted("browser") {}
};

class RequestContextBase : public Noted<vtest::DefaultRequestContext, IJSApiCefRequestContext> {
protected:
    RequestContextBase() : Noted("context") {}
};

class CookieManagerBase : public Noted<vtest::DefaultCookieManager, IJSApiCefCookieManager> {
protected:
    CookieManagerBase() : Noted("cookies") {}
};

} // namespace lifespantest
