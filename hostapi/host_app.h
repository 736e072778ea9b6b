#pragma once
// Components of the host application object (VCoreApplication, the
// QCoreApplication instance) the module asks for, and the host's style
// helpers.

#include "hostapi/vbase/export.h"

#include <QSize>
#include <QString>

// The host's service base URLs by key.
class VHOST_API VDomainMgr {
public:
    VDomainMgr();
    virtual ~VDomainMgr();
    VDomainMgr(const VDomainMgr &) = delete;
    VDomainMgr &operator=(const VDomainMgr &) = delete;

    // Base URL of a service, such as "globalvolccdn"; empty when unknown.
    virtual QString getDomainUrl(const QString &key);
    // Base URL of the account pages.
    virtual QString getAccountUrl();
};

// The application object's domain manager (VCoreApplication::getDomainMgr);
// null without an application object or when the host offers none.
VHOST_API VDomainMgr *vcoreDomainMgr();

namespace vacctoutsdk {

// The host's account component.
class VHOST_API VAccountSdkProxy {
public:
    VAccountSdkProxy();
    virtual ~VAccountSdkProxy();
    VAccountSdkProxy(const VAccountSdkProxy &) = delete;
    VAccountSdkProxy &operator=(const VAccountSdkProxy &) = delete;

    // Whether the account feature of that name is on, such as "SecureLogin".
    virtual bool isEnable(const QString &feature);
};

} // namespace vacctoutsdk

// The application object's account component (VCoreApplication::getAccountSDK);
// null without an application object or when the host offers none.
VHOST_API vacctoutsdk::VAccountSdkProxy *vcoreAccountSdk();

// The host's start-up timing of its threads.
class VHOST_API VThreadTiming {
public:
    VThreadTiming();
    virtual ~VThreadTiming();
    VThreadTiming(const VThreadTiming &) = delete;
    VThreadTiming &operator=(const VThreadTiming &) = delete;

    // Whether the host's start-up timing is over.
    virtual bool isThreadTimingFinished();
};

// The application object's thread timing (VCoreApplication::getThreadTiming);
// null without an application object or when the host offers none.
VHOST_API VThreadTiming *vcoreThreadTiming();

// Fonts of the host's user interface.
class VHOST_API VFontHelper {
public:
    // Family of the host's user-interface font.
    static QString uiFontFamily();
};

// The host's style metrics: its DPI factor and lengths scaled by it.
class VHOST_API VLiteStyle {
public:
    // The host's DPI factor (1.0 at 96 DPI).
    static double dpi();
    // value × the DPI factor.
    static double dpiScaled(double value);
    // width and height × the DPI factor, each rounded.
    static QSize dpiScaledSize(int width, int height);
};
