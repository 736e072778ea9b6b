#pragma once
// Components of the host application object (VCoreApplication, the
// QCoreApplication instance) the module asks for, and the host's style
// helpers.

#include "hostapi/vbase/export.h"

#include <QString>

struct IJSApiCefBrowser;
struct IJSApiCefFrame;
struct IJSApiCefProcessMessage;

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

// The account service's receiver of the renderer's account messages.
class IAccountApiHandler {
public:
    // Whether the message was taken; called on engine thread 0.
    virtual bool handleMessage(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                               IJSApiCefProcessMessage *message) = 0;

protected:
    ~IAccountApiHandler() = default;
};

// The host's account service.
class IAccountService {
public:
    // Null when the service takes no account messages.
    virtual IAccountApiHandler *internalApiHandler() = 0;

protected:
    ~IAccountService() = default;
};

// The host's account component.
class VHOST_API VAccountSdkProxy {
public:
    VAccountSdkProxy();
    virtual ~VAccountSdkProxy();
    VAccountSdkProxy(const VAccountSdkProxy &) = delete;
    VAccountSdkProxy &operator=(const VAccountSdkProxy &) = delete;

    // Whether the account feature of that name is on, such as "SecureLogin".
    virtual bool isEnable(const QString &feature);

    // The account service, or null.
    virtual IAccountService *getAccountService();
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
