#pragma once
// The host's script-API client side: the application object's client
// component with its local handler, the browsers group a web view belongs
// to, the URL authorizer of a group and the plug-in request-context manager.

#include "base/export.h"
#include "base/unknown.h"

#include <QString>

#include <cstdint>

class QCoreApplication;
class VDcInfoC;
class VPluginManager;
class QObject;
struct IJSApiCefRequestContext;

// The host's handler of local script-API calls; only handed on to browser
// creation.
struct IVJSLocalHandler : IUnknown {
protected:
    ~IVJSLocalHandler() = default;
};

// A group of browsers that share one script-API client; set on a web view by
// the host (IVxWebView::setJsApiClient).
struct IJSApiBrowsersGroup : IUnknown {
    virtual QString GetName() = 0;  // 3

protected:
    ~IJSApiBrowsersGroup() = default;
};

VX_DECLARE_IID(IVJSLocalHandler, "8f0c2a51-36e4-4b1d-9a0e-5c7d21b4e613")
VX_DECLARE_IID(IJSApiBrowsersGroup, "2b7e4d90-81c3-4f6a-b5d2-9e03a6c1f872")

// The application object's script-API client component.
class VCoreJsApiClient {
public:
    // Borrowed; may be null.
    virtual IVJSLocalHandler *localHandler() = 0;

protected:
    ~VCoreJsApiClient() = default;
};

// The host's application object (the running QCoreApplication in the host).
class VCoreApplication {
public:
    // The component of that name (the module asks with an empty name), or
    // null when the host offers none. Borrowed.
    virtual VCoreJsApiClient *GetComponentJsApiClient(const QString &name) = 0;
    // The application's data-collection client, or null. Borrowed.
    virtual VDcInfoC *getDcInfo() = 0;
    // The plug-in manager (hostapi/cloud_file_dialog.h), or null. Borrowed.
    virtual VPluginManager *getPluginMgr() = 0;
    // The object the host sends its script IPC events to (among them the
    // browser failure event of hostapi/host_events.h), or null. Borrowed;
    // lives on the application's thread.
    virtual QObject *GetJSIpcEventHub() = 0;

protected:
    ~VCoreApplication() = default;
};

// The host's application object behind instance, or null when instance is
// null or not the host's.
VHOST_API VCoreApplication *vcoreApp(QCoreApplication *instance);

// Checks the URLs a browser of a group may open. Made by the module, which
// owns it; registered under the group's name.
class VHOST_API VBrowserClientJsApiAuthorizer {
public:
    VBrowserClientJsApiAuthorizer();
    ~VBrowserClientJsApiAuthorizer();
    VBrowserClientJsApiAuthorizer(const VBrowserClientJsApiAuthorizer &) = delete;
    VBrowserClientJsApiAuthorizer &operator=(const VBrowserClientJsApiAuthorizer &) = delete;

    void registerPluginAuthorizer(const QString &groupName);
    // True when the URL may be opened in that browser and frame.
    bool checkBrowserUrl(const QString &url, int browserId, int64_t frameId);
};

// Knows the request contexts of plug-in browsers.
class VxWebPluginReqContextMgr {
public:
    // The process-wide manager, or null while the host has none.
    static VHOST_API VxWebPluginReqContextMgr *getInstance();
    virtual void RegisterContextScheme(IJSApiCefRequestContext *context) = 0;

protected:
    ~VxWebPluginReqContextMgr() = default;
};
