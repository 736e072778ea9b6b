// The simulated host's script-API client side: the application object's
// component, browsers groups, authorizers and the plug-in request-context
// manager.
#include "hostapi/jsapiclient.h"
#include "hostapi/dcinfo.h"
#include "hostsim/cloud_file_dialog_state.h"
#include "hostapi/host_events.h"
#include "hostsim/engine_objects.h"
#include "hostsim/host_owned.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <QCoreApplication>
#include <QHash>

#include <mutex>

namespace {

using hostsim::HostCall;
using hostsim::storeLocked;
using hostsim::withLock;

// Keeps the address as a number, for comparing only. The object may be gone by the time a test
// reads the record, so don't turn it back into a pointer to use.
QVariant ptrArg(const void *p) { return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(p)); }

// Lives inside ClientState. Its fixed reference counts mean that a caller's Release() does not
// delete it.
class SimLocalHandler final : public hostsim::HostOwned<IVJSLocalHandler> {};

class SimJsApiClient final : public VCoreJsApiClient {
public:
    IVJSLocalHandler *localHandler() override;
};

class SimCoreApplication final : public VCoreApplication {
public:
    VCoreJsApiClient *GetComponentJsApiClient(const QString &name) override;
    VDcInfoC *getDcInfo() override;
    VPluginManager *getPluginMgr() override { return hostsim::cloud::pluginManager(); }
    QObject *GetJSIpcEventHub() override;
};

class SimReqContextMgr final : public VxWebPluginReqContextMgr {
public:
    void RegisterContextScheme(IJSApiCefRequestContext *context) override;
};

// Made on the heap by newBrowsersGroup(), unlike the handler and component objects, which are
// members of ClientState.
class SimBrowsersGroup final : public hostsim::engine::Fake<IJSApiBrowsersGroup> {
public:
    explicit SimBrowsersGroup(const QString &name) : m_name(name) {}
    QString GetName() override
    {
        record("GetName");
        return m_name;
    }

private:
    // Fixed at construction, so GetName() can return it without a lock.
    const QString m_name;
};

// Holds the simulated objects themselves beside their switches. Their addresses stay the same for
// the process, and a presence flag only decides whether a getter gives the address or null.
struct ClientState {
    std::mutex mutex;
    SimLocalHandler localHandler;
    SimJsApiClient component;
    SimCoreApplication app;
    SimReqContextMgr contextMgr;
    bool componentPresent = true;
    bool localHandlerPresent = true;
    bool contextMgrPresent = true;
    bool hubPresent = true;
    QObject *hub = nullptr;  // made on first use, kept for the process
    bool authorizerAllows = true;
    QHash<QString, bool> authorizerAnswers;  // by exact URL, before authorizerAllows
    int liveAuthorizers = 0;
    QVector<HostCall> clientCalls;
    QVector<HostCall> authorizerCalls;
    QVector<HostCall> registrations;
};

ClientState &state()
{
    static ClientState s;
    return s;
}

// Reads the current thread, so it must run on the thread that made the call being recorded.
HostCall call(const char *op, QVariantList args)
{
    return HostCall{QString::fromLatin1(op), std::move(args), hostsim::currentEngineThread()};
}

IVJSLocalHandler *SimJsApiClient::localHandler()
{
    // Put together before the locked step, which then only stores it. The call is recorded even
    // when the answer is null.
    HostCall c = call("localHandler", {});
    return withLock(state(), [&](ClientState &s) -> IVJSLocalHandler * {
        s.clientCalls.push_back(std::move(c));
        records::keepNewest(s.clientCalls);
        return s.localHandlerPresent ? &s.localHandler : nullptr;
    });
}

VCoreJsApiClient *SimCoreApplication::GetComponentJsApiClient(const QString &name)
{
    HostCall c = call("GetComponentJsApiClient", {name});
    return withLock(state(), [&](ClientState &s) -> VCoreJsApiClient * {
        s.clientCalls.push_back(std::move(c));
        records::keepNewest(s.clientCalls);
        return s.componentPresent ? &s.component : nullptr;
    });
}

QObject *SimCoreApplication::GetJSIpcEventHub()
{
    return withLock(state(), [&](ClientState &s) -> QObject * {
        if (!s.hubPresent)
            return nullptr;
        // Checked and created in one locked step, so two first callers can't make two hubs. As a
        // QObject it belongs to the thread of the first caller. Setting hubPresent to false only
        // hides it; the same object comes back later.
        if (!s.hub) {
            s.hub = new QObject;
            s.hub->setObjectName(QStringLiteral("JSIpcEventHub"));
        }
        return s.hub;
    });
}

void SimReqContextMgr::RegisterContextScheme(IJSApiCefRequestContext *context)
{
    // Notes the address and does nothing to the context itself.
    HostCall c = call("RegisterContextScheme", {ptrArg(context)});
    withLock(state(), [&](ClientState &s) {
        s.registrations.push_back(std::move(c));
        records::keepNewest(s.registrations);
    });
}

void recordAuthorizer(HostCall c, int liveChange = 0)
{
    withLock(state(), [&](ClientState &s) {
        // Changed together with the record: +1 from the constructor, -1 from the destructor and 0
        // from other calls. Clearing or trimming the list leaves the count alone, so it still
        // matches the living authorizers.
        s.liveAuthorizers += liveChange;
        s.authorizerCalls.push_back(std::move(c));
        records::keepNewest(s.authorizerCalls);
    });
}

} // namespace

VDcInfoC *SimCoreApplication::getDcInfo()
{
    return hostsim::appDcInfoPresent() ? VDcInfoC::instance() : nullptr;
}

VCoreApplication *vcoreApp(QCoreApplication *instance)
{
    // The instance serves only as a sign that an application exists; the same object is returned
    // for any non-null one.
    return instance ? &state().app : nullptr;
}

VBrowserClientJsApiAuthorizer::VBrowserClientJsApiAuthorizer()
{
    recordAuthorizer(call("construct", {ptrArg(this)}), 1);
}

VBrowserClientJsApiAuthorizer::~VBrowserClientJsApiAuthorizer()
{
    recordAuthorizer(call("destroy", {ptrArg(this)}), -1);
}

void VBrowserClientJsApiAuthorizer::registerPluginAuthorizer(const QString &groupName)
{
    recordAuthorizer(call("registerPluginAuthorizer", {ptrArg(this), groupName}));
}

bool VBrowserClientJsApiAuthorizer::checkBrowserUrl(const QString &url, int browserId, int64_t frameId)
{
    recordAuthorizer(call("checkBrowserUrl", {ptrArg(this), url, browserId, qint64(frameId)}));
    // The URL must match an entry exactly, otherwise the general answer applies. With an entry "a"
    // set to false and authorizerAllows true, "a" is refused and "a/" is allowed. The browser and
    // frame ids are recorded but do not affect the answer.
    return withLock(state(), [&](ClientState &s) { return s.authorizerAnswers.value(url, s.authorizerAllows); });
}

VxWebPluginReqContextMgr *VxWebPluginReqContextMgr::getInstance()
{
    return withLock(state(), [](ClientState &s) -> VxWebPluginReqContextMgr * {
        return s.contextMgrPresent ? &s.contextMgr : nullptr;
    });
}

namespace hostsim {

void setJsApiClientComponentPresent(bool present) { storeLocked(state(), &ClientState::componentPresent, present); }

void setLocalHandlerPresent(bool present) { storeLocked(state(), &ClientState::localHandlerPresent, present); }

// Gives the handler even while localHandlerPresent is false and records no call, so a test can
// compare it with what the component returned.
IVJSLocalHandler *simLocalHandler() { return &state().localHandler; }

QVector<HostCall> jsApiClientCalls()
{
    return withLock(state(), [](ClientState &s) { return s.clientCalls; });
}

void clearJsApiClientCalls()
{
    withLock(state(), [](ClientState &s) { s.clientCalls.clear(); });
}

// Each call makes a new object, so two groups with the same name are still distinct.
IJSApiBrowsersGroup *newBrowsersGroup(const QString &name) { return new SimBrowsersGroup(name); }

QVector<HostCall> authorizerCalls()
{
    return withLock(state(), [](ClientState &s) { return s.authorizerCalls; });
}

void clearAuthorizerCalls()
{
    withLock(state(), [](ClientState &s) { s.authorizerCalls.clear(); });
}

int liveAuthorizers()
{
    return withLock(state(), [](ClientState &s) { return s.liveAuthorizers; });
}

void setAuthorizerAllows(bool allow) { storeLocked(state(), &ClientState::authorizerAllows, allow); }

void setAuthorizerAnswer(const QString &url, bool allow)
{
    withLock(state(), [&](ClientState &s) { s.authorizerAnswers.insert(url, allow); });
}

void clearAuthorizerAnswers()
{
    withLock(state(), [](ClientState &s) {
        s.authorizerAnswers.clear();
        // The general answer goes back to its starting value too, undoing an earlier
        // setAuthorizerAllows(false).
        s.authorizerAllows = true;
    });
}

void setPluginReqContextMgrPresent(bool present) { storeLocked(state(), &ClientState::contextMgrPresent, present); }

QVector<HostCall> pluginContextRegistrations()
{
    return withLock(state(), [](ClientState &s) { return s.registrations; });
}

void clearPluginContextRegistrations()
{
    withLock(state(), [](ClientState &s) { s.registrations.clear(); });
}

} // namespace hostsim

VBrowserFailureEvent::VBrowserFailureEvent(int32_t eventKind, const QString &id)
    : QEvent(QEvent::Type(kType)), kind(eventKind), browserId(id)
{
}

VBrowserFailureEvent::~VBrowserFailureEvent() = default;

namespace hostsim {

QObject *jsIpcEventHub()
{
    // Takes the same route as host code, so the result is null without an application as well as
    // when the hub is switched off.
    VCoreApplication *app = vcoreApp(QCoreApplication::instance());
    return app ? app->GetJSIpcEventHub() : nullptr;
}

void setJsIpcEventHubPresent(bool present)
{
    storeLocked(state(), &ClientState::hubPresent, present);
}

void sendBrowserFailureEvent(QObject *target, int kind, const QString &browserId)
{
    if (!target)
        return;
    // Can live on the stack because sendEvent() delivers before it returns and does not take
    // ownership; postEvent() would need a heap object. Call this on the thread the target belongs
    // to, as Qt requires for sent events.
    VBrowserFailureEvent event(kind, browserId);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace hostsim
