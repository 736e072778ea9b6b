#pragma once
// Resource interfaces between the engine, the host's script core and the
// module: engine resource handlers and their stream readers, scheme handler
// factories, the host's local-resource protocol (file and data handlers,
// resource handler factories, the local resource manager and its wrapper),
// the provider callback and the host's custom-scheme provider class.
// Slot numbers are declaration order.

#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"
#include "hostapi/iids.h"
#include "base/export.h"
#include "base/unknown.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// IJSApiCefStreamReader: bytes the engine reads from (made by the service).
struct IJSApiCefStreamReader : IUnknown {
    // Up to n elements of size bytes into ptr; answers the elements read.
    virtual size_t Read(void *ptr, size_t size, size_t n) = 0;   // 3
    virtual int32_t Seek(int64_t offset, int32_t whence) = 0;    // 4
    virtual int64_t Tell() = 0;                                  // 5
    virtual int32_t Eof() = 0;                                   // 6
    virtual bool MayBlock() = 0;                                 // 7
};

// ---------------------------------------------------------------------------
// IJSApiCefResourceHandler: the engine's resource-handler protocol, older
// operations first.
struct IJSApiCefResourceHandler : IUnknown {
    virtual bool ProcessRequest(IJSApiCefRequest *request, IJSApiCefCallback *callback) = 0;        // 3
    virtual void GetResponseHeaders(IJSApiCefResponse *response, int64_t *length,
                                    QString &redirectUrl) = 0;                                      // 4
    virtual bool ReadResponse(void *dest, int32_t bytesToRead, int32_t *bytesRead,
                              IJSApiCefCallback *callback) = 0;                                     // 5
    virtual bool CanGetCookie(const JSApiCookie &cookie) = 0;                                       // 6
    virtual bool CanSetCookie(const JSApiCookie &cookie) = 0;                                       // 7
    virtual void Cancel() = 0;                                                                      // 8
    virtual bool Open(IJSApiCefRequest *request, bool *handleRequest, IJSApiCefCallback *callback) = 0;  // 9
    virtual bool Skip(int64_t bytesToSkip, int64_t *bytesSkipped, IJSApiCefCallback *callback) = 0;      // 10
    virtual bool Read(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *callback) = 0;  // 11
};

// ---------------------------------------------------------------------------
// IJSApiCefSchemeHandlerFactory: registered on a request context per scheme.
struct IJSApiCefSchemeHandlerFactory : IUnknown {
    virtual HRESULT Create(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &schemeName,
                           IJSApiCefRequest *request, IJSApiCefResourceHandler **out) = 0;  // 3
};

// ---------------------------------------------------------------------------
// The host's local-resource protocol.

// Base of the handlers a resource handler factory hands out.
struct IJSApiResourceHandler : IUnknown {};

struct IJSApiFileResourceHandler : IJSApiResourceHandler {
    virtual QString GetFilePath() = 0;         // 3
    virtual QString GetMimeType() = 0;         // 4
    virtual QString GetFileSuffix() = 0;       // 5
    virtual JSApiHeaderMap GetHeaders() = 0;   // 6
};

struct IJSApiDataResourceHandler : IJSApiResourceHandler {
    virtual bool IsReady() = 0;                // 3
    virtual qint64 GetDataLength() = 0;        // 4
    virtual QString GetMimeType() = 0;         // 5
    virtual QString GetFileSuffix() = 0;       // 6
    virtual QString Reserved7() = 0;           // 7
    virtual JSApiHeaderMap GetHeaders() = 0;   // 8
    // 0, or -2 when the read fails; atEnd may be null.
    virtual int Read(char *dest, qint64 maximum, qint64 *bytesRead, bool *atEnd) = 0;  // 9
    virtual int Reserved10(void *, void *, void *) = 0;                                // 10
};

// A data handler whose bytes may come later: the callback is continued once
// they are there.
struct IJSApiAsyncResourceHandler : IUnknown {
    virtual HRESULT SetReadyCallback(IJSApiCefCallback *callback) = 0;  // 3
};

struct IJSApiResourceHandlerFactory : IUnknown {
    // *out receives a handler with one reference, or is left as it was.
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       IJSApiCefRequest *request, IJSApiResourceHandler **out) = 0;  // 3
};

// (URL prefix, local directory) pairs.
using JSApiFileMappingList = QList<QPair<QString, QString>>;

// The host's local resource manager.
struct IJSApiLocalResourceManager : IUnknown {
    virtual HRESULT SetResourceHandlerFactory(IJSApiResourceHandlerFactory *factory) = 0;  // 3
    virtual HRESULT AddFileMappings(const JSApiFileMappingList &mappings) = 0;             // 4
    virtual HRESULT RemoveFileMappings(const QStringList &prefixes) = 0;                   // 5
    virtual HRESULT SetDataPrefixes(const QStringList &prefixes) = 0;                      // 6
};

// The module's side, handed to the host through the request context.
struct IJSApiLocalResourceManagerWrapper : IUnknown {
    virtual HRESULT SetResourceManager(IJSApiLocalResourceManager *manager) = 0;  // 3
};

// ---------------------------------------------------------------------------
// Given to a data provider for one request; not reference counted.
struct IWebViewResourceProviderCallback {
    virtual ~IWebViewResourceProviderCallback() = default;
    virtual int getRequestId() = 0;
    virtual QString getUrl() = 0;
    // Keys "resourceData" (bytes) and "headerMap" (name to value).
    virtual void finish(const QVariantMap &result) = 0;
    virtual QString getMethod() = 0;
    virtual void getHeaders(JSApiHeaderMap &headers) = 0;
};

// ---------------------------------------------------------------------------
// The host's provider of a custom scheme (constructor, destructor and
// getResourcePath come from the host library).
class VHOST_API VxWebViewSchemeHandler {
public:
    VxWebViewSchemeHandler();
    virtual ~VxWebViewSchemeHandler();
    virtual QString getMimeType(const QString &url) = 0;
    // The caller sets *data to null and *size to 0 first; content comes in a
    // new[] array the caller releases with delete[].
    virtual void getData(const QString &url, char **data, qint64 *size) = 0;
    virtual QUrl toUrl(const QString &text) = 0;
    virtual QMap<QString, QString> getHeaders(const QString &url, const QString &frameUrl) = 0;
    virtual QString getResourcePath(const QString &path);

    VxWebViewSchemeHandler(const VxWebViewSchemeHandler &) = delete;
    VxWebViewSchemeHandler &operator=(const VxWebViewSchemeHandler &) = delete;
};

// IDs the simulated host answers for its own objects.
VX_DECLARE_IID(IJSApiCefStreamReader, "0b6c2e5d-8a4f-4f0e-9d3b-6e1f2a7c9b41")
VX_DECLARE_IID(IJSApiResourceHandler, "7d2f6a10-3c5e-4b8a-a1d9-2f4e6b8c0d13")
VX_DECLARE_IID(IJSApiLocalResourceManager, "c41e9a27-5b3d-4f6c-8e0a-9d2b7f1c3e58")

// ---------------------------------------------------------------------------
// What the web view's resource signals hand the host: plain interfaces over
// one engine object each, valid only while the signal is emitted.
class IVCefFrame {
public:
    virtual void executeJavaScript(const QString &code, const QString &scriptUrl, int startLine) = 0;
    virtual QString getUrl() = 0;

protected:
    ~IVCefFrame() = default;
};

class IVCefRequest {
public:
    virtual void getHeaders(QMap<QString, QString> &headers) = 0;
    virtual void setHeaders(QMap<QString, QString> headers) = 0;
    virtual void addHeaders(QMap<QString, QString> headers) = 0;
    virtual int getResourceType() = 0;
    virtual QString getUrl() = 0;
    virtual QString getMethod() = 0;

protected:
    ~IVCefRequest() = default;
};

class IVCefResponse {
public:
    virtual int getError() = 0;
    virtual int getStatus() = 0;
    virtual QString getStatusText() = 0;
    virtual QString getMimeType() = 0;
    virtual QString getUrl() = 0;
    virtual qint64 getResponseTime() = 0;
    virtual QString getRemoteHost() = 0;
    virtual int getRemotePort() = 0;
    virtual int getHttpCode() = 0;
    virtual QMap<QString, QString> getHeaders() = 0;

protected:
    ~IVCefResponse() = default;
};

class IVCefRequestCallBack {
public:
    virtual void continueRequest(bool allow) = 0;

protected:
    ~IVCefRequestCallBack() = default;
};

// ---------------------------------------------------------------------------
// The optional smart-network library's interceptor; the process never
// releases it.
class VSmartNetworkInterceptor {
public:
    virtual void reserved0() = 0;
    virtual bool onResourceLoadComplete(bool ok, int httpStatus, QUrl &url, QString &remoteHost) = 0;

protected:
    ~VSmartNetworkInterceptor() = default;
};
