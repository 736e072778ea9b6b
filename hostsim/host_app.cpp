// The host application object's domain manager, account component, thread
// timing and the font helper.

#include "hostapi/host_app.h"
#include "hostsim/locked.h"
#include "hostsim/testing_app.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

using hostsim::storeLocked;
using hostsim::withLock;

struct AppState {
    QMutex mutex;
    bool domainMgrPresent = true;
    QHash<QString, QString> domainUrls;
    QHash<QString, int> domainRequests;
    QString accountUrl;
    bool accountSdkPresent = false;
    QSet<QString> accountFeatures;
    QStringList accountFeaturesAsked;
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
    static AppState s;
    return s;
}

} // namespace

VDomainMgr::VDomainMgr() = default;
VDomainMgr::~VDomainMgr() = default;

QString VDomainMgr::getDomainUrl(const QString &key)
{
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
    if (!QCoreApplication::instance())
        return nullptr;
    return withLock(appState(), [](AppState &s) { return s.domainMgrPresent; }) ? &manager : nullptr;
}

namespace vacctoutsdk {

VAccountSdkProxy::VAccountSdkProxy() = default;
VAccountSdkProxy::~VAccountSdkProxy() = default;

bool VAccountSdkProxy::isEnable(const QString &feature)
{
    return withLock(appState(), [&](AppState &s) {
        s.accountFeaturesAsked << feature;
        return s.accountFeatures.contains(feature);
    });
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

double VLiteStyle::dpiScaled(double value) { return value * dpi(); }

QSize VLiteStyle::dpiScaledSize(int width, int height)
{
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
    withLock(appState(), [&](AppState &s) { s.domainUrls.insert(key, url); });
}

void setAccountUrl(const QString &url) { storeLocked(appState(), &AppState::accountUrl, url); }

int domainUrlRequests(const QString &key)
{
    return withLock(appState(), [&](AppState &s) { return s.domainRequests.value(key, 0); });
}

void setAccountSdkPresent(bool present) { storeLocked(appState(), &AppState::accountSdkPresent, present); }

void setAccountFeature(const QString &feature, bool on)
{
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
