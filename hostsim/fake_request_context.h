/*
 * Declares the context object that stands behind both the plain request context interface and the
 * host's extension of it. Short answers are given inline, while methods that touch the
 * preferences, cookies, scheme factories or resource manager are defined in the source file.
 * Settings are fixed at construction; the rest of the private state changes under one mutex.
 */
#pragma once
// The engine's fake request context: preferences, the host extension's
// settings (recorded) and its cookie manager.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostsim/engine_browser.h"
#include "hostsim/engine_objects.h"
#include "hostsim/fake_cookie_manager.h"
#include "hostsim/resource_engine.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <mutex>
#include <vector>

namespace hostsim {
namespace engine {

class FakeRequestContext final
    : public FakeWithExt<IJSApiCefRequestContext, IJSApiCefRequestContextExt, Extension::RequestContext> {
public:
    explicit FakeRequestContext(const JSApiRequestContextSettings &s) : settings(s) {}
    ~FakeRequestContext() override;

    // Identity is the pointer itself: a second context built from equal settings is not the same
    // one.
    bool IsSame(IJSApiCefRequestContext *other) override { record("IsSame"); return other == this; }
    // Sharing is judged by pointer as well, so two contexts with one cache path do not count as
    // sharing.
    bool IsSharingWith(IJSApiCefRequestContext *other) override { record("IsSharingWith"); return other == this; }
    bool IsGlobal() override { record("IsGlobal"); return false; }
    HRESULT GetHandler(IJSApiCefRequestContextHandler **out) override;
    QString GetCachePath() override { record("GetCachePath"); return settings.cachePath; }
    HRESULT GetCookieManager(IJSApiCefCompletionCallback *callback, IJSApiCefCookieManager **out) override;
    bool RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                      IJSApiCefSchemeHandlerFactory *) override;
    bool ClearSchemeHandlerFactories() override { record("ClearSchemeHandlerFactories"); return true; }
    void PurgePluginListCache(bool) override { record("PurgePluginListCache"); }
    bool HasPreference(const QString &name) override;
    HRESULT GetPreference(const QString &name, IJSApiCefValue **out) override;
    HRESULT GetAllPreferences(bool, IJSApiCefDictionaryValue **out) override;
    // Every name is reported as settable, and SetPreference likewise refuses no name.
    bool CanSetPreference(const QString &name) override { record("CanSetPreference", name); return true; }
    bool SetPreference(const QString &name, IJSApiCefValue *value, QString &error) override;
    void ClearCertificateExceptions(IJSApiCefCompletionCallback *) override { record("ClearCertificateExceptions"); }
    void ClearHttpAuthCredentials(IJSApiCefCompletionCallback *) override { record("ClearHttpAuthCredentials"); }
    void CloseAllConnections(IJSApiCefCompletionCallback *) override { record("CloseAllConnections"); }

    // IJSApiCefRequestContextExt
    void SetCustomHeaders(const QVariantMap &headers) override;
    void SetProxyConfig(const JSApiProxyConfig &config) override;
    void SetApiIntegrity(int32_t level) override { record("SetApiIntegrity", QString::number(level)); }
    void SetPopChildUseApiIntegrity(bool use) override;
    void SetReliableProtocols(const QStringList &schemes) override;
    void SetExtraString(const QString &value) override { record("SetExtraString", value); }
    void SetInterceptNavigation(bool intercept) override;
    void SetSchemeHandlerFactories(const std::vector<JSApiSchemeHandlerEntry> &entries) override;
    void SetLocalResourceManager(IJSApiLocalResourceManagerWrapper *manager) override;
    void SetPendingEntries(const JSApiPendingCookieList &entries) override;
    void SetCefPerfBaseTime(int64_t baseTime) override { record("SetCefPerfBaseTime", QString::number(baseTime)); }

    // Returns a borrowed pointer that the context keeps alive; code that passes it on must add a
    // reference, as GetCookieManager does.
    FakeCookieManager *cookieManager();

    // Scheme factories of the context (the engine's and the extension's).
    SchemeRegistry schemes;

private:
    // Being const after construction, it can be read without the mutex, as GetCachePath does.
    const JSApiRequestContextSettings settings;
    std::mutex m;
    // Holds private copies. GetPreference copies again, so no caller can change a stored value
    // through its own object.
    std::map<QString, qz_stdptr<IJSApiCefValue>> prefs;
    // Null until cookieManager() is first called.
    qz_stdptr<FakeCookieManager> cookies;
    // Replaced together with localManager in one locked step, so the two belong to the same
    // SetLocalResourceManager call.
    qz_stdptr<IJSApiLocalResourceManagerWrapper> localResources;
    qz_stdptr<IJSApiLocalResourceManager> localManager;
};

} // namespace engine
} // namespace hostsim
