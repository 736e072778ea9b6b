// The engine's fake request context.

#include "hostsim/fake_request_context.h"

#include "hostapi/jsapicef_service.h"

#include <QUrl>

#include <memory>
#include <thread>

namespace hostsim {
namespace engine {

// Answers calls on a request context without a browser engine behind it: the interface methods
// first record their name, often with a short form of their arguments, and then give a fixed
// answer or work on a little state. Preferences go in and out as copies, scheme factories land in
// the schemes registry, and cookies go to one FakeCookieManager made on first use. The mutex m
// guards the preferences, the cookie manager pointer and the local resource manager pair. On
// destruction that pair moves into a shared holder, so that the posted task can outlive the
// context.
FakeRequestContext::~FakeRequestContext()
{
    // The host lets go of the local resource manager on its IO thread; the
    // references are dropped there explicitly, whoever frees the task.
    struct Held {
        qz_stdptr<IJSApiLocalResourceManagerWrapper> wrapper;
        qz_stdptr<IJSApiLocalResourceManager> manager;
    };
    auto held = std::make_shared<Held>();
    held->wrapper = std::move(localResources);
    held->manager = std::move(localManager);
    if (held->wrapper || held->manager) {
        postToEngine(JSApiCef::TID_IO, [held] {
            held->wrapper.clear();
            held->manager.clear();
        });
    }
}

HRESULT FakeRequestContext::GetHandler(IJSApiCefRequestContextHandler **out)
{
    record("GetHandler");
    if (out)
        *out = nullptr;
    return S_FALSE;
}

HRESULT FakeRequestContext::GetCookieManager(IJSApiCefCompletionCallback *callback, IJSApiCefCookieManager **out)
{
    record("GetCookieManager");
    if (!out)
        return E_POINTER;
    {
        // The controls lock ends with this block, before cookieManager() takes the context's own
        // mutex, so the two are not held together.
        Controls &c = controls();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.cookieManagerAnswered) {
            *out = nullptr;
            return S_FALSE;
        }
    }
    FakeCookieManager *manager = cookieManager();
    *out = manager;
    // The caller gets a reference of its own; the one in cookies stays with the context.
    manager->AddRef();
    if (callback) {
        // The task holds the callback through keep, because the caller may let go of it before the
        // IO thread runs OnComplete.
        qz_stdptr<IJSApiCefCompletionCallback> keep(callback);
        postToEngine(JSApiCef::TID_IO, [keep] { keep->OnComplete(); });
    }
    return S_OK;
}

bool FakeRequestContext::RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                                      IJSApiCefSchemeHandlerFactory *factory)
{
    record("RegisterSchemeHandlerFactory", domain.isEmpty() ? scheme : scheme + QLatin1Char('/') + domain);
    // A null factory is recorded and still answered with true, but nothing enters the registry.
    if (factory)
        schemes.addEngine(scheme, domain, factory);
    return true;
}

bool FakeRequestContext::HasPreference(const QString &name)
{
    record("HasPreference", name);
    std::lock_guard<std::mutex> l(m);
    return prefs.count(name) > 0;
}

HRESULT FakeRequestContext::GetPreference(const QString &name, IJSApiCefValue **out)
{
    record("GetPreference", name);
    if (!out)
        return E_POINTER;
    *out = nullptr;
    qz_stdptr<IJSApiCefValue> value;
    {
        std::lock_guard<std::mutex> l(m);
        auto it = prefs.find(name);
        if (it == prefs.end())
            return S_FALSE;
        // Taking a reference under the lock keeps the value alive if SetPreference replaces or
        // erases it meanwhile, so Copy can run unlocked.
        value = it->second;
    }
    return value->Copy(out);
}

HRESULT FakeRequestContext::GetAllPreferences(bool, IJSApiCefDictionaryValue **out)
{
    record("GetAllPreferences");
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

bool FakeRequestContext::SetPreference(const QString &name, IJSApiCefValue *value, QString &error)
{
    record("SetPreference", name);
    // A null value removes the preference; removing a name that was not set also succeeds.
    if (!value) {
        std::lock_guard<std::mutex> l(m);
        prefs.erase(name);
        return true;
    }
    // The context keeps a copy: later changes of the caller's value do
    // not reach it.
    qz_stdptr<IJSApiCefValue> copy;
    // Copying happens before the lock is taken, and a failure leaves the earlier preference in
    // place with error filled in.
    if (FAILED(value->Copy(copy.receive())) || !copy) {
        error = QStringLiteral("the value cannot be copied");
        return false;
    }
    std::lock_guard<std::mutex> l(m);
    prefs[name] = copy;
    return true;
}

void FakeRequestContext::SetCustomHeaders(const QVariantMap &headers)
{
    // Only header names are recorded, not their values: headers A and B give "A,B".
    record("SetCustomHeaders", QStringList(headers.keys()).join(QLatin1Char(',')));
}

void FakeRequestContext::SetProxyConfig(const JSApiProxyConfig &config)
{
    // Credentials are never recorded.
    QStringList keys;
    for (const auto &s : config.settings)
        keys << s.first;
    record("SetProxyConfig", keys.join(QLatin1Char(',')));
}

void FakeRequestContext::SetPopChildUseApiIntegrity(bool use)
{
    record("SetPopChildUseApiIntegrity", use ? QStringLiteral("1") : QStringLiteral("0"));
}

void FakeRequestContext::SetReliableProtocols(const QStringList &schemes)
{
    record("SetReliableProtocols", schemes.join(QLatin1Char(',')));
}

void FakeRequestContext::SetInterceptNavigation(bool intercept)
{
    record("SetInterceptNavigation", intercept ? QStringLiteral("1") : QStringLiteral("0"));
}

void FakeRequestContext::SetSchemeHandlerFactories(const std::vector<JSApiSchemeHandlerEntry> &entries)
{
    QStringList names;
    // An entry with a domain is listed as scheme/domain, so "app" and "https" with domain "a.test"
    // give "app,https/a.test". Entries without a factory are listed too, though the loop below
    // skips them.
    for (const auto &e : entries)
        names << (e.domain.isEmpty() ? e.scheme : e.scheme + QLatin1Char('/') + e.domain);
    record("SetSchemeHandlerFactories", names.join(QLatin1Char(',')));
    for (const auto &e : entries) {
        if (e.factory)
            schemes.addHost(e.scheme, e.domain, e.factory.get());
    }
}

void FakeRequestContext::SetLocalResourceManager(IJSApiLocalResourceManagerWrapper *manager)
{
    record("SetLocalResourceManager", manager ? QStringLiteral("set") : QStringLiteral("null"));
    qz_stdptr<IJSApiLocalResourceManagerWrapper> wrapper(manager);
    qz_stdptr<IJSApiLocalResourceManager> hostManager;
    if (wrapper) {
        hostManager.attach(newRecordingResourceManager());
        // The host hands over its manager from a thread of its own.
        std::thread host([&] { wrapper->SetResourceManager(hostManager.get()); });
        // The thread uses wrapper and hostManager by reference, so it must finish before they are
        // swapped away or go out of scope.
        host.join();
    }
    std::unique_lock<std::mutex> l(m);
    // With a null manager both locals are empty, so the swap clears the stored pair.
    std::swap(localResources, wrapper);
    std::swap(localManager, hostManager);
    l.unlock();  // the earlier ones go outside the lock
}

void FakeRequestContext::SetPendingEntries(const JSApiPendingCookieList &entries)
{
    record("SetPendingEntries", QString::number(entries.size()));
    // The host sets the early cookies on the context's store, by its rules.
    for (const auto &e : entries)
        cookieManager()->store(QUrl(QString::fromStdU16String(e.first)), e.second);
}

FakeCookieManager *FakeRequestContext::cookieManager()
{
    // Creation under the lock means concurrent first calls share one manager. Callers must not
    // already hold m, which is not recursive.
    std::lock_guard<std::mutex> l(m);
    if (!cookies)
        cookies.attach(new FakeCookieManager(settings.cachePath));
    return cookies.get();
}

IJSApiCefRequestContext *newRequestContext(const JSApiRequestContextSettings &settings)
{
    return new FakeRequestContext(settings);
}

} // namespace engine
} // namespace hostsim
