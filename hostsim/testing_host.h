#pragma once
// Controls of the simulated host library (zaduzid, vrt) for tests and the
// demo. The module never includes this file.

#include "hostapi/cef_records.h"
#include "base/export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <cstdint>
#include <functional>

class QObject;

namespace hostsim {

// One recorded call: operation name and its arguments (pointers as
// quintptr).
struct HostCall {
    QString op;
    QVariantList args;
    int thread = -1;  // engine thread it came on (-1: none)
};

// ---- Script core (zaduzid::GetLUMJSCore) ----

// Present by default. Switching it on again after DestroyLUMJSCore makes a
// fresh core.
VHOST_API void setLumJsCorePresent(bool present);
VHOST_API void setGlobalCacheEnabled(bool on);   // default false
VHOST_API void setCefLoaded(bool loaded);        // default true
VHOST_API void setColdBoot(bool coldBoot);       // default false
// What GetBrowserContext answers for an id (default null for every id).
VHOST_API void setBrowserContext(int id, IVJSBrowserContext *context);
// What IsPopupAllowed of the contexts made by addBrowserContext answers for
// their id (default true).
VHOST_API void setPopupAllowed(int id, bool allowed);
// A browser context made by the simulated host under id (replacing what was
// set for it): its GetRequestContext (seen in fakeCallsOf(context)) answers
// a request context of its own, made by the running engine with that cache
// path, or none. Both pointers are borrowed and live until
// setBrowserContext(id, nullptr).
struct SimBrowserContext {
    IVJSBrowserContext *context = nullptr;
    IJSApiCefRequestContext *requestContext = nullptr;
};
VHOST_API SimBrowserContext addBrowserContext(int id, bool withRequestContext,
                                              const QString &cachePath = QString());
// What the contexts made by addBrowserContext read of each load-trace
// record SetLoadTrace hands them, at the call; they keep no pointer to it.
struct HandedLoadTrace {
    int contextId = 0;
    quintptr record = 0;  // the record's address
    QString browserId;
    int cefBrowserId = 0;
    int64_t loadStartTime = 0;
    int64_t loadedTime = 0;
    QString loadingWith;
    QString loadedWith;
    QString beforeLoadUrl;
    QString loadedUrl;
    int httpCode = 0;
    bool reported = false;
    int thread = -1;  // engine thread it came on (-1: none)
};
// The newest 1,000, oldest first.
VHOST_API QVector<HandedLoadTrace> handedLoadTraces();
VHOST_API void clearHandedLoadTraces();
// Runs inside each SetLoadTrace after it was recorded, as a host's own code
// would (empty: nothing).
VHOST_API void setLoadTraceHook(std::function<void()> hook);
// Fills the record in GetApiRootInfo (default: leaves it untouched).
VHOST_API void setApiRootInfoFiller(std::function<void(ApiRootInfo &)> filler);
// Makes the chain CreateResourceRequestHandler hands out; the pointer must
// carry the reference the caller takes over (default: no chain, E_FAIL).
VHOST_API void setResourceRequestHandlerChainMaker(
    std::function<IJSApiCefResourceRequestHandlerChain *()> maker);
// The host application's service (zaduzid::GetJSOrvAppService), absent by
// default, and the two request handlers it answers (null: E_FAIL). The
// handlers get a reference each; their calls are in lumJsCoreCalls as
// "AppService.GetResourceRequestHandler" and "...GetExtraResourceRequestHandler".
VHOST_API void setOrvAppService(bool present, IJSApiCefResourceRequestHandler *first = nullptr,
                                IJSApiCefResourceRequestHandler *extra = nullptr);
// Each call list of this file keeps its newest 1,000 entries.
VHOST_API QVector<HostCall> lumJsCoreCalls();
VHOST_API void clearLumJsCoreCalls();
// Every DestroyLUMJSCore call, the accepted repeats included.
VHOST_API int destroyLumJsCoreCount();

// ---- Browser creation (zaduzid::CreateWebBrowserWithJSApi) ----

// One call with its arguments; the root information is summarised because
// the host takes it over.
struct CreateBrowserCall {
    JSApiWindowInfo windowInfo;
    IJSApiCefClient *client = nullptr;
    QString url;
    JSApiBrowserSettings settings;
    QString rootInfoFirstString;
    int rootInfoValueCount = 0;
    IJSApiCefRequestContext *requestContext = nullptr;
    IJSApiCefMessageRouterBrowserSideHandler *routerHandler = nullptr;
    bool jsApiClientMode = false;
    IVJSLocalHandler *localHandler = nullptr;
    IJSApiBrowsersGroup *browsersGroup = nullptr;
    int clientMode = 0;
};
VHOST_API QVector<CreateBrowserCall> createBrowserCalls();
VHOST_API void clearCreateBrowserCalls();
VHOST_API void setCreateBrowserResult(int32_t result);  // default 0

// ---- Script-API client side (hostapi/jsapiclient.h) ----

// vcoreApp answers the application object whenever a QCoreApplication runs.
// Its GetComponentJsApiClient answers the component while present (default
// true); the component's localHandler answers simLocalHandler() while that
// is present (default true), else null.
VHOST_API void setJsApiClientComponentPresent(bool present);
VHOST_API void setLocalHandlerPresent(bool present);
VHOST_API IVJSLocalHandler *simLocalHandler();
// "GetComponentJsApiClient" (name) and "localHandler" calls.
VHOST_API QVector<HostCall> jsApiClientCalls();
VHOST_API void clearJsApiClientCalls();

// A browsers group answering GetName with name; the caller owns its one
// reference. Its calls show in fakeCallsOf.
VHOST_API IJSApiBrowsersGroup *newBrowsersGroup(const QString &name);

// Authorizer calls, each with the object's address first: "construct",
// "registerPluginAuthorizer" (name), "checkBrowserUrl" (url, browser id,
// frame id), "destroy".
VHOST_API QVector<HostCall> authorizerCalls();
VHOST_API void clearAuthorizerCalls();
VHOST_API int liveAuthorizers();
VHOST_API void setAuthorizerAllows(bool allow);  // checkBrowserUrl's answer, default true
// checkBrowserUrl's answer for exactly that URL, ahead of setAuthorizerAllows.
VHOST_API void setAuthorizerAnswer(const QString &url, bool allow);
// Forgets the answers by URL and allows again.
VHOST_API void clearAuthorizerAnswers();

// The plug-in request-context manager exists while present (default true).
VHOST_API void setPluginReqContextMgrPresent(bool present);
// "RegisterContextScheme" calls with the context's address.
VHOST_API QVector<HostCall> pluginContextRegistrations();
VHOST_API void clearPluginContextRegistrations();

// ---- Account extension (VOrvExtension) ----

// Every call with its arguments in order: "registerAuthInfo" (first,
// second, auth-info pointer), "associateAuthInfoId" (browser id, first,
// second), "reportTrackAuthInfo" (browser id, url).
VHOST_API QVector<HostCall> orvExtensionCalls();
VHOST_API void clearOrvExtensionCalls();
// What registerAuthInfo and associateAuthInfoId answer (default true).
VHOST_API void setOrvExtensionAnswer(bool ok);

// ---- Web-view trace (zaduzid::GetWebviewTrace) ----

struct TraceCall {
    QString op;  // "ReportEvent", "ReportStageEvent", "EndEvent", "QueryEvent", "ReportPerf"
    QString event;
    QString stage;
    QString traceId;
    QVariantMap data;
};
VHOST_API void setWebviewTracePresent(bool present);  // default true
VHOST_API QVector<TraceCall> webviewTraceCalls();
VHOST_API void clearWebviewTraceCalls();
// Names GetWebviewTrace was asked for, in call order.
VHOST_API QStringList webviewTraceNamesAsked();
// What QueryEvent writes into its answer map (default empty).
VHOST_API void setWebviewTraceAnswer(const QVariantMap &answer);

// ---- Data collection (VDcInfoC, VCoreApplication::getDcInfo) ----

// One postGeneralEvent call with all its arguments, and whether the host's
// sampling kept it.
struct DcEvent {
    QString name;
    QHash<QString, QString> fields;
    unsigned int value1 = 0;
    unsigned int value2 = 0;
    int probability = 0;
    bool flag = false;
    bool kept = false;
};
VHOST_API void setDcInfoPresent(bool present);     // VDcInfoC::instance, default true
VHOST_API void setAppDcInfoPresent(bool present);  // getDcInfo answers the client, default true
VHOST_API bool appDcInfoPresent();
VHOST_API void setDcInfoPolished(bool polished);   // default true
// The sampling keeps each posted event with chance 1/probability, drawn from
// a generator seeded here (default seed 1); setting a seed restarts it.
VHOST_API void setDcSamplingSeed(uint32_t seed);
// The newest 1,000 of each; the counts cover every event since the clear.
VHOST_API QVector<DcEvent> dcPostedEvents();
VHOST_API QVector<DcEvent> dcKeptEvents();
VHOST_API int dcPostedCount();
VHOST_API int dcKeptCount();
// Posted events of that name, oldest first.
VHOST_API QVector<DcEvent> dcPostedEvents(const QString &name);
VHOST_API void clearDcEvents();

// ---- Plug-in settings (vrt::VPluginsSettings) ----

// How many settings objects were constructed since the process started.
VHOST_API int pluginsSettingsConstructions();

// ---- Feature bits (zaduzid::isSupported) ----

VHOST_API void setSupportedFeatures(uint64_t bits);  // default 0: nothing supported
// The feature sets isSupported was asked for, in call order.
VHOST_API QVector<uint64_t> supportedFeatureQueries();

// ---- Operating-system code (zaduzid::getOSVersion) ----

VHOST_API void setOSVersion(int version);  // default 0x100
VHOST_API int osVersionQueries();

// ---- Script IPC event hub (VCoreApplication::GetJSIpcEventHub) ----

// The hub the application object hands out, made on first use on the
// calling thread (the Qt thread); null while switched off.
VHOST_API QObject *jsIpcEventHub();
VHOST_API void setJsIpcEventHubPresent(bool present);  // default true
// Sends the host's browser failure event (hostapi/host_events.h) to the
// object, as the host does.
VHOST_API void sendBrowserFailureEvent(QObject *target, int kind, const QString &browserId);

// ---- Web-debug switch (hostapi/host_extension.h) ----

VHOST_API void setWebDebugEnabled(bool on);  // default false

// ---- Runtime library (vrt) ----

VHOST_API void setProductFeature(const QString &feature, bool on);  // vrt::vcmc::support
// The features vrt::vcmc::support was asked for, in call order.
VHOST_API QStringList productFeatureQueries();
// Folder vrt::pluginconfig::getPluginPath answers for a plug-in (empty:
// the default <frameworks>/plugins/<name>).
VHOST_API void setPluginPath(const QString &pluginName, const QString &path);
// While set, vrt::pluginconfig::getPluginPath answers empty for that plug-in
// (the configuration does not know it).
VHOST_API void setPluginUnknown(const QString &pluginName, bool unknown);
VHOST_API void setProductValue(const QString &group, const QString &key, const QString &value);
VHOST_API void clearProductValue(const QString &group, const QString &key);
// How often vrt::vcmc::value was asked for that group and key.
VHOST_API int productValueReads(const QString &group, const QString &key);
VHOST_API void setConfigValue(const QString &key, const QVariant &value);  // vrt::vcc::value
VHOST_API void setPluginPrefix(const QString &prefix);  // vrt::vcc::pluginPerfix, default "plugins/"

// Folders and names; an empty text restores the default. Defaults lie under
// the (per test isolated) user config folder: <config>/Tessarin/home and
// <config>/Tessarin/frameworks; version "12.1.0.1"; app name "tessarin".
VHOST_API void setTessarinHome(const QString &path);
VHOST_API void setFrameworksDir(const QString &path);
// vrt::dirs::rezeroInstallRoot, default <config>/Tessarin/install.
VHOST_API void setInstallRoot(const QString &path);
VHOST_API void setVersion(const QString &version);
VHOST_API void setAppName(const QString &name);
// How getPathFlattening maps a path (default: unchanged).
VHOST_API void setPathFlattening(std::function<QString(const QString &)> map);

} // namespace hostsim
