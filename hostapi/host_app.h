#pragma once
// Components of the host application object (VCoreApplication, the
// QCoreApplication instance) the module asks for, and the host's style
// helpers.

#include "base/export.h"

#include <QNetworkCookie>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

struct IJSApiCefBrowser;
struct IJSApiCefFrame;
struct IJSApiCefProcessMessage;
struct IJSApiCefRequest;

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

// One account the component knows.
class VHOST_API IAccount {
public:
    virtual ~IAccount();
    virtual bool isLogined();
    virtual void accountId(QString *out);
};

// What a web view gives the component so it can sign the page in. The
// functions act on that web view; the component drops them when owner goes.
using AuthSetCookieFunction = std::function<void(const QString &url, const QNetworkCookie &cookie)>;
using AuthDeleteCookiesFunction = std::function<void(const QString &url, const QString &name)>;
using AuthRunScriptFunction = std::function<void(const QString &script)>;

class VHOST_API IAuthProvider {
public:
    virtual ~IAuthProvider();
    // Whether the component took the functions.
    virtual bool attachAuthCookies(QObject *owner, AuthSetCookieFunction setCookie,
                                   AuthDeleteCookiesFunction deleteCookies, AuthRunScriptFunction runScript);
    // Before a resource loads: the component may sign the request in. Either
    // may be null; called on the thread the engine asks on.
    virtual void onBeforeResourceLoad(IJSApiCefFrame *frame, IJSApiCefRequest *request);
};

// Told of each cookie a host caller sets on a web view.
class VHOST_API IAccountWebHelper {
public:
    virtual ~IAccountWebHelper();
    virtual void onCookieSet(const QString &url, const QNetworkCookie &cookie);
};

class VHOST_API IAccountEventReporter {
public:
    virtual ~IAccountEventReporter();
    virtual void reportEvent(const QString &name, const QVariantMap &values, int flags);
};

class VHOST_API IAccountService {
public:
    virtual ~IAccountService();
    // Null when the service offers none.
    virtual IAccountWebHelper *webHelper();
    virtual IAccountEventReporter *eventReporter();
    // The receiver of the renderer's account messages; null when none.
    virtual IAccountApiHandler *internalApiHandler();
};

// The host's account component.
class VHOST_API VAccountSdkProxy : public QObject {
    Q_OBJECT
public:
    VAccountSdkProxy();
    ~VAccountSdkProxy() override;
    VAccountSdkProxy(const VAccountSdkProxy &) = delete;
    VAccountSdkProxy &operator=(const VAccountSdkProxy &) = delete;

    // Whether the account feature of that name is on, such as "SecureLogin".
    virtual bool isEnable(const QString &feature);
    // An account switch is under way.
    virtual bool isSwitching();
    // The account of that id, the current one for an empty id; null when none.
    virtual IAccount *getAccount(const QString &id);
    // Null when the component offers none.
    virtual IAuthProvider *getAuthProvider();
    virtual IAccountService *getAccountService();

signals:
    // On the host's Qt thread, when the current account or its sign-in changed.
    void currentAccountChanged();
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
