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

// The prefix of each interface's calls in the log.
inline const char *callPrefix(IJSApiCefBrowserHost *) { return "host"; }
inline const char *callPrefix(IJSApiCefBrowser *) { return "browser"; }
inline const char *callPrefix(IJSApiCefRequestContext *) { return "context"; }
inline const char *callPrefix(IJSApiCefCookieManager *) { return "cookies"; }

// A default-answering fake of Iface that notes each call under its prefix.
template <template <class> class Defaults, class Iface>
class Noted : public Defaults<Iface>, public Counted {
public:
    using InterfaceList = vtest::OneInterface<Iface>;

protected:
    void called(const char *op) override
    {
        note(QString::fromLatin1(callPrefix(static_cast<Iface *>(nullptr))) + QLatin1Char('.') + QLatin1String(op));
    }
};

using BrowserHostBase = Noted<vtest::DefaultBrowserHost, IJSApiCefBrowserHost>;
using BrowserBase = Noted<vtest::DefaultBrowser, IJSApiCefBrowser>;
using RequestContextBase = Noted<vtest::DefaultRequestContext, IJSApiCefRequestContext>;
using CookieManagerBase = Noted<vtest::DefaultCookieManager, IJSApiCefCookieManager>;

} // namespace lifespantest
