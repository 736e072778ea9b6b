// The host application object's domain manager, account component, thread
// timing and the font helper.

#include "hostapi/host_app.h"
#include "hostapi/cef_objects.h"
#include "hostsim/testing_engine.h"
#include "hostsim/locked.h"
#include "hostsim/testing_app.h"
#include "platform/bounded_records.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <mutex>

namespace {

using hostsim::storeLocked;
using hostsim::withLock;

// State behind the simulated host objects: the setters in hostsim write it, and the methods of the
// host classes read it and count or record their calls. Answers are looked up at call time, so a
// change also shows through pointers a caller already holds.
struct AppState {
    std::mutex mutex;
    bool domainMgrPresent = true;
    QHash<QString, QString> domainUrls;
    // How often each key was asked for, including keys that have no URL set.
    QHash<QString, int> domainRequests;
    QString accountUrl;
    // The one presence flag that starts false. Until a test sets it, vcoreAccountSdk() returns
    // null, whatever the account, provider and service flags below say.
    bool accountSdkPresent = false;
    QSet<QString> accountFeatures;
    QStringList accountFeaturesAsked;
    bool switching = false;
    bool accountPresent = true;
    bool loggedIn = false;
    QString accountId;
    bool authProviderPresent = true;
    bool authProviderAnswer = true;
    int attachCalls = 0;
    QVector<hostsim::AuthResourceLoad> authResourceLoads;
    // The functions of the newest attachment and the web view they act on.
    QPointer<QObject> authOwner;
    // These three stay stored after the owner dies, so read them through attachedFunction(), which
    // tests authOwner first.
    vacctoutsdk::AuthSetCookieFunction authSetCookie;
    vacctoutsdk::AuthDeleteCookiesFunction authDeleteCookies;
    vacctoutsdk::AuthRunScriptFunction authRunScript;
    bool accountServicePresent = true;
    bool webHelperPresent = true;
    bool eventReporterPresent = true;
    QStringList helperCookies;
    QVector<hostsim::AccountEvent> accountEvents;
    bool threadTimingPresent = true;
    bool threadTimingFinished = true;
    int threadTimingQueries = 0;
    QString uiFontFamily = QStringLiteral("Tessarin UI");
    int uiFontRequests = 0;
    double liteStyleDpi = 1.0;
    int liteStyleDpiRequests = 0;
};

AppState &appState()
{
    // Built on first use, so code that runs during static initialisation can use it too. C++ makes
    // that first construction thread-safe.
    static AppState s;
    return s;
}

} // namespace

VDomainMgr::VDomainMgr() = default;
VDomainMgr::~VDomainMgr() = default;

QString VDomainMgr::getDomainUrl(const QString &key)
{
    // The count and the lookup treat a new key differently: operator[] creates a zero entry and
    // raises it to 1, while value() inserts nothing and returns an empty string for a key without
    // a URL.
    return withLock(appState(), [&](AppState &s) {
        ++s.domainRequests[key];
        return s.domainUrls.value(key);
    });
}

QString VDomainMgr::getAccountUrl()
{
    return withLock(appState(), [](AppState &s) { return s.accountUrl; });
}

VDomainMgr *vcoreDomainMgr()
{
    static VDomainMgr manager;
    // Without an application object the answer is null whatever the flag says, which covers calls
    // before QCoreApplication exists and after it is gone.
    if (!QCoreApplication::instance())
        return nullptr;
    return withLock(appState(), [](AppState &s) { return s.domainMgrPresent; }) ? &manager : nullptr;
}

namespace vacctoutsdk {

IAccount::~IAccount() = default;

bool IAccount::isLogined()
{
    return withLock(appState(), [](AppState &s) { return s.loggedIn; });
}

void IAccount::accountId(QString *out)
{
    // A null out is accepted: nothing is written and the state is not read.
    if (out)
        *out = withLock(appState(), [](AppState &s) { return s.accountId; });
}

IAuthProvider::~IAuthProvider() = default;

bool IAuthProvider::attachAuthCookies(QObject *owner, AuthSetCookieFunction setCookie,
                                      AuthDeleteCookiesFunction deleteCookies, AuthRunScriptFunction runScript)
{
    return withLock(appState(), [&](AppState &s) {
        // Counted before the answer is looked at, so authAttachCalls() includes refused
        // attachments.
        ++s.attachCalls;
        // A refusal leaves the former owner and its functions in place. An accepted call replaces
        // the owner and all three functions in one locked step, so attachedFunction() can't pair
        // the new owner with an old function.
        if (!s.authProviderAnswer)
            return false;
        s.authOwner = owner;
        s.authSetCookie = std::move(setCookie);
        s.authDeleteCookies = std::move(deleteCookies);
        s.authRunScript = std::move(runScript);
        return true;
    });
}

void IAuthProvider::onBeforeResourceLoad(IJSApiCefFrame *frame, IJSApiCefRequest *request)
{
    // Filled before the state is locked, because GetIdentifier() and GetURL() call into other
    // objects. A null frame gives id 0 and a null request an empty URL; hadFrame and hadRequest
    // tell these from a real 0 or an empty URL.
    hostsim::AuthResourceLoad load;
    load.hadFrame = frame != nullptr;
    load.frameId = frame ? frame->GetIdentifier() : 0;
    load.hadRequest = request != nullptr;
    load.url = request ? request->GetURL() : QString();
    // Taken here because it describes the calling thread, which is what a test wants to check.
    load.thread = hostsim::currentEngineThread();
    withLock(appState(), [&](AppState &s) {
        s.authResourceLoads.push_back(std::move(load));
        records::keepNewest(s.authResourceLoads);
    });
}

IAccountWebHelper::~IAccountWebHelper() = default;

void IAccountWebHelper::onCookieSet(const QString &url, const QNetworkCookie &cookie)
{
    // The value is the page's secret: URL and name only.
    withLock(appState(), [&](AppState &s) {
        // One string for each cookie: URL, a space, then the name. A cookie named sid set for URL
        // u is kept as "u sid".
        s.helperCookies << url + QLatin1Char(' ') + QString::fromUtf8(cookie.name());
        records::keepNewest(s.helperCookies);
    });
}

IAccountEventReporter::~IAccountEventReporter() = default;

void IAccountEventReporter::reportEvent(const QString &name, const QVariantMap &values, int flags)
{
    withLock(appState(), [&](AppState &s) {
        s.accountEvents.push_back(hostsim::AccountEvent{name, values, flags});
        records::keepNewest(s.accountEvents);
    });
}

IAccountService::~IAccountService() = default;

IAccountWebHelper *IAccountService::webHelper()
{
    // One object serves all callers for the life of the process. The flag decides only what this
    // call returns: clearing it later leaves a pointer handed out earlier valid. The other getters
    // of this kind work the same way.
    static IAccountWebHelper helper;
    return withLock(appState(), [](AppState &s) { return s.webHelperPresent; }) ? &helper : nullptr;
}

IAccountEventReporter *IAccountService::eventReporter()
{
    static IAccountEventReporter reporter;
    return withLock(appState(), [](AppState &s) { return s.eventReporterPresent; }) ? &reporter : nullptr;
}

VAccountSdkProxy::VAccountSdkProxy() = default;
VAccountSdkProxy::~VAccountSdkProxy() = default;

bool VAccountSdkProxy::isEnable(const QString &feature)
{
    return withLock(appState(), [&](AppState &s) {
        // The question is noted whether or not the feature is on, and repeated questions are noted
        // again, so the list shows the order of asking.
        s.accountFeaturesAsked << feature;
        records::keepNewest(s.accountFeaturesAsked);
        return s.accountFeatures.contains(feature);
    });
}

bool VAccountSdkProxy::isSwitching()
{
    return withLock(appState(), [](AppState &s) { return s.switching; });
}

IAccount *VAccountSdkProxy::getAccount(const QString &id)
{
    static IAccount account;
    // An empty id means the current account; another id must equal accountId exactly. With
    // accountId "42", both "" and "42" give the account and "7" gives null. The same object is
    // returned each time, so it speaks for whichever account is set at the moment it is asked.
    return withLock(appState(), [&](AppState &s) {
        return s.accountPresent && (id.isEmpty() || id == s.accountId);
    }) ? &account : nullptr;
}

IAuthProvider *VAccountSdkProxy::getAuthProvider()
{
    static IAuthProvider provider;
    return withLock(appState(), [](AppState &s) { return s.authProviderPresent; }) ? &provider : nullptr;
}

IAccountService *VAccountSdkProxy::getAccountService()
{
    static IAccountService service;
    return withLock(appState(), [](AppState &s) { return s.accountServicePresent; }) ? &service : nullptr;
}

} // namespace vacctoutsdk

vacctoutsdk::VAccountSdkProxy *vcoreAccountSdk()
{
    static vacctoutsdk::VAccountSdkProxy sdk;
    if (!QCoreApplication::instance())
        return nullptr;
    return withLock(appState(), [](AppState &s) { return s.accountSdkPresent; }) ? &sdk : nullptr;
}

VThreadTiming::VThreadTiming() = default;
VThreadTiming::~VThreadTiming() = default;

bool VThreadTiming::isThreadTimingFinished()
{
    // The counter rises whatever the answer is, so a test can see that a caller keeps polling
    // while the answer is false.
    return withLock(appState(), [](AppState &s) {
        ++s.threadTimingQueries;
        return s.threadTimingFinished;
    });
}

VThreadTiming *vcoreThreadTiming()
{
    static VThreadTiming timing;
    if (!QCoreApplication::instance())
        return nullptr;
    return withLock(appState(), [](AppState &s) { return s.threadTimingPresent; }) ? &timing : nullptr;
}

QString VFontHelper::uiFontFamily()
{
    return withLock(appState(), [](AppState &s) {
        ++s.uiFontRequests;
        return s.uiFontFamily;
    });
}

double VLiteStyle::dpi()
{
    return withLock(appState(), [](AppState &s) {
        ++s.liteStyleDpiRequests;
        return s.liteStyleDpi;
    });
}

// Goes through dpi(), so each call also adds one to liteStyleDpiRequests().
double VLiteStyle::dpiScaled(double value) { return value * dpi(); }

QSize VLiteStyle::dpiScaledSize(int width, int height)
{
    // Read once, so both sides use the same factor and the whole size counts as one request. At
    // 1.25 a size of 10 by 7 becomes 12.5 by 8.75, which qRound() turns into 13 by 9.
    const double d = dpi();
    return QSize(qRound(width * d), qRound(height * d));
}

namespace hostsim {

void setLiteStyleDpi(double dpi) { storeLocked(appState(), &AppState::liteStyleDpi, dpi); }

int liteStyleDpiRequests()
{
    return withLock(appState(), [](AppState &s) { return s.liteStyleDpiRequests; });
}

void setDomainMgrPresent(bool present) { storeLocked(appState(), &AppState::domainMgrPresent, present); }

void setDomainUrl(const QString &key, const QString &url)
{
    // A second call for the same key replaces the URL. The request count of the key is kept apart
    // and does not change.
    withLock(appState(), [&](AppState &s) { s.domainUrls.insert(key, url); });
}

void setAccountUrl(const QString &url) { storeLocked(appState(), &AppState::accountUrl, url); }

int domainUrlRequests(const QString &key)
{
    // Reading does not create an entry; a key nobody asked for gives 0.
    return withLock(appState(), [&](AppState &s) { return s.domainRequests.value(key, 0); });
}

void setAccountSdkPresent(bool present) { storeLocked(appState(), &AppState::accountSdkPresent, present); }

void setAccountFeature(const QString &feature, bool on)
{
    // The features form a set: switching one on twice needs a single switch off, and switching off
    // an unknown one does nothing.
    withLock(appState(), [&](AppState &s) {
        if (on)
            s.accountFeatures.insert(feature);
        else
            s.accountFeatures.remove(feature);
    });
}

QStringList accountFeaturesAsked()
{
    return withLock(appState(), [](AppState &s) { return s.accountFeaturesAsked; });
}

void setAccountSwitching(bool switching) { storeLocked(appState(), &AppState::switching, switching); }

void setCurrentAccount(bool present, bool loggedIn, const QString &id)
{
    // Written in one step, so getAccount() sees presence and id from the same call. No signal goes
    // out from here; a test that wants listeners to notice calls emitCurrentAccountChanged()
    // afterwards.
    withLock(appState(), [&](AppState &s) {
        s.accountPresent = present;
        s.loggedIn = loggedIn;
        s.accountId = id;
    });
}

void emitCurrentAccountChanged()
{
    // Uses the same getter as the host's callers, so nothing is emitted while the SDK is absent or
    // no application exists. The getter has finished with the state before the emit, so a directly
    // connected slot can call back into the functions of this file.
    if (vacctoutsdk::VAccountSdkProxy *sdk = vcoreAccountSdk())
        emit sdk->currentAccountChanged();
}

void setAuthProviderPresent(bool present) { storeLocked(appState(), &AppState::authProviderPresent, present); }
// With false the provider can still be fetched, but attachAuthCookies() turns callers down. That
// is a different case from setAuthProviderPresent(false), where there is no provider to ask.
void setAuthProviderAnswer(bool taken) { storeLocked(appState(), &AppState::authProviderAnswer, taken); }

QVector<AuthResourceLoad> authResourceLoads()
{
    // A snapshot: loads recorded after this call do not appear in the returned vector.
    return withLock(appState(), [](AppState &s) { return s.authResourceLoads; });
}

void clearAuthResourceLoads()
{
    withLock(appState(), [](AppState &s) { s.authResourceLoads.clear(); });
}

int authAttachCalls()
{
    return withLock(appState(), [](AppState &s) { return s.attachCalls; });
}

QObject *authAttachedOwner()
{
    // Null before the first accepted attachment and again once the owner has been destroyed, as
    // QPointer clears itself.
    return withLock(appState(), [](AppState &s) { return s.authOwner.data(); });
}

namespace {

// The newest attachment's function, while the web view it acts on lives.
template <class F>
F attachedFunction(F AppState::*field)
{
    // Hands back a copy, so the callers below run the function after the locked step has ended and
    // it may use this state itself. With no living owner the copy is an empty function.
    return withLock(appState(), [&](AppState &s) { return s.authOwner ? s.*field : F(); });
}

} // namespace

bool callAuthSetCookie(const QString &url, const QNetworkCookie &cookie)
{
    const auto f = attachedFunction(&AppState::authSetCookie);
    if (f)
        f(url, cookie);
    // Tells whether there was a function to call, not whether the cookie was set. The two calls
    // below answer in the same way.
    return bool(f);
}

bool callAuthDeleteCookies(const QString &url, const QString &name)
{
    const auto f = attachedFunction(&AppState::authDeleteCookies);
    if (f)
        f(url, name);
    return bool(f);
}

bool callAuthRunScript(const QString &script)
{
    const auto f = attachedFunction(&AppState::authRunScript);
    if (f)
        f(script);
    return bool(f);
}

void setAccountServicePresent(bool present) { storeLocked(appState(), &AppState::accountServicePresent, present); }
void setAccountWebHelperPresent(bool present) { storeLocked(appState(), &AppState::webHelperPresent, present); }
void setAccountEventReporterPresent(bool present)
{
    storeLocked(appState(), &AppState::eventReporterPresent, present);
}

QStringList accountHelperCookies()
{
    return withLock(appState(), [](AppState &s) { return s.helperCookies; });
}

QVector<AccountEvent> accountEvents()
{
    return withLock(appState(), [](AppState &s) { return s.accountEvents; });
}

void setThreadTimingPresent(bool present) { storeLocked(appState(), &AppState::threadTimingPresent, present); }

void setThreadTimingFinished(bool finished)
{
    storeLocked(appState(), &AppState::threadTimingFinished, finished);
}

int threadTimingQueries()
{
    return withLock(appState(), [](AppState &s) { return s.threadTimingQueries; });
}

void setUiFontFamily(const QString &family) { storeLocked(appState(), &AppState::uiFontFamily, family); }

int uiFontFamilyRequests()
{
    return withLock(appState(), [](AppState &s) { return s.uiFontRequests; });
}

} // namespace hostsim
