#pragma once
// The host's script core: browser contexts, the root information of new
// browsers, page queries and the hand-off of local resources. Handed out by
// zaduzid::GetLUMJSCore without a reference.

#include "hostapi/cef_records.h"
#include "base/unknown.h"

#include <QString>

class QObject;
struct VCefLoadUrlTraceRecord;

// The script core's object of one browser.
struct IVJSBrowserContext : IUnknown {
    // The browser's request context; *out carries one reference or stays
    // null.
    virtual HRESULT GetRequestContext(IJSApiCefRequestContext **out) = 0;  // 3
    // Whether the page of this browser may open a pop-up now.
    virtual bool IsPopupAllowed() = 0;                                       // 4
    // The web view's load-trace record at a load end or load error. The
    // record is the web view's and lives as long as it does; the host reads
    // it during the call and keeps no pointer to it.
    virtual void SetLoadTrace(VCefLoadUrlTraceRecord &trace) = 0;            // 5

protected:
    ~IVJSBrowserContext() = default;
};

VX_DECLARE_IID(IVJSBrowserContext, "c41d9e2a-5b07-4f38-8e6c-1a2f3d4b5c69")

struct ILUMJSCore : IUnknown {
    VX_RESERVED_SLOT(3)
    VX_RESERVED_SLOT(4)
    VX_RESERVED_SLOT(5)
    VX_RESERVED_SLOT(6)
    VX_RESERVED_SLOT(7)
    // The host's object of one browser, or null; no reference is added.
    virtual IVJSBrowserContext *GetBrowserContext(int id) = 0;                            // 8
    VX_RESERVED_SLOT(9)
    VX_RESERVED_SLOT(10)
    VX_RESERVED_SLOT(11)
    VX_RESERVED_SLOT(12)
    VX_RESERVED_SLOT(13)
    VX_RESERVED_SLOT(14)
    VX_RESERVED_SLOT(15)
    VX_RESERVED_SLOT(16)
    VX_RESERVED_SLOT(17)
    VX_RESERVED_SLOT(18)
    VX_RESERVED_SLOT(19)
    VX_RESERVED_SLOT(20)
    VX_RESERVED_SLOT(21)
    virtual HRESULT GetApiRootInfo(ApiRootInfo &info, int reserved) = 0;                  // 22
    VX_RESERVED_SLOT(23)
    // Answers a page query through callback; jsObject may be null.
    virtual void HandleJSQuery(QObject *jsObject, IJSApiCefCallback *callback,
                               const QString &request) = 0;                               // 24
    virtual bool IsGlobalCacheEnabled() = 0;                                              // 25
    VX_RESERVED_SLOT(26)
    // A new resource-request handler chain; *out carries one reference.
    virtual HRESULT CreateResourceRequestHandler(IJSApiCefResourceRequestHandlerChain **out) = 0;  // 27
    // Engine resource handlers serving a local file or data handler; *out
    // carries one reference or stays null.
    virtual HRESULT HandleFileResource(IJSApiFileResourceHandler *handler,
                                       IJSApiCefResourceHandler **out) = 0;               // 28
    virtual HRESULT HandleDataResource(IJSApiDataResourceHandler *handler,
                                       IJSApiCefResourceHandler **out) = 0;               // 29
    virtual bool IsCefLoaded() = 0;                                                       // 30
    virtual bool IsColdBoot() = 0;                                                        // 31

protected:
    ~ILUMJSCore() = default;
};

// The host application's service (zaduzid::GetJSOrvAppService): request
// handlers the host puts ahead of a browser's own in its request chain.
// Handed out without a reference.
struct IVJSOrvAppService {
    // *out carries one reference, or stays null when the host has none.
    virtual HRESULT GetResourceRequestHandler(IJSApiCefResourceRequestHandler **out) = 0;
    virtual HRESULT GetExtraResourceRequestHandler(IJSApiCefResourceRequestHandler **out) = 0;

protected:
    ~IVJSOrvAppService() = default;
};
