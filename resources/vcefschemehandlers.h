/*
 * A provider turns a URL into a MIME type, bytes and headers, and two routes lead to it. On the
 * engine's route a factory yields a resource handler that is given a finished answer through init:
 * type, reader, length, headers and status. On the host's route the adapter is instead given the
 * provider together with the request, through Init. Both factories keep the provider as a plain
 * pointer, so it has to be set before the first request and outlive them.
 */
#pragma once
// Custom schemes: the provider of Qt resources ("qrc:") and the two adapters
// that put any provider behind the engine's scheme-handler factory and
// behind the host's resource-handler factory.

#include "hostapi/cef_resources.h"
#include "base/qz_comptr.h"
#include "base/vcomobject.h"

#include <QBuffer>
#include <QMap>
#include <QString>

#include <memory>

// Serves Qt resources: qrc:/a/b.html is the resource :/a/b.html.
class VQrcSchemeHandler final : public VxWebViewSchemeHandler {
public:
    VQrcSchemeHandler() = default;
    ~VQrcSchemeHandler() override;
    // One provider serves every web view; it lives until the process ends.
    static VQrcSchemeHandler *shared();

    QString getMimeType(const QString &url) override;
    void getData(const QString &url, char **data, qint64 *size) override;
    QUrl toUrl(const QString &text) override;
    QMap<QString, QString> getHeaders(const QString &url, const QString &frameUrl) override;
};

class VCefResourceHandler : public IJSApiCefResourceHandler {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefResourceHandler>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefResourceHandler>>;
    VCefResourceHandler();
    virtual ~VCefResourceHandler();

    // Has to run before the engine gets the handler, since the constructor takes no arguments:
    // until then there is no reader, the length is 0 and the status is 200. The reader arrives as
    // a counted pointer, so the handler's own reference keeps the stream alive between reads.
    void init(const QString &mimeType, vbase::qz_comptr<IJSApiCefStreamReader> reader, qint64 length,
              QMap<QString, QString> headers, int status);

    bool ProcessRequest(IJSApiCefRequest *request, IJSApiCefCallback *callback) override;
    void GetResponseHeaders(IJSApiCefResponse *response, int64_t *length, QString &redirectUrl) override;
    bool ReadResponse(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *callback) override;
    // Neither cookie check looks at its argument, so no cookie is held back in either direction.
    bool CanGetCookie(const JSApiCookie &) override { return true; }
    bool CanSetCookie(const JSApiCookie &) override { return true; }
    // Cancelling releases nothing by itself; the reader's reference goes at the latest with the
    // handler.
    void Cancel() override {}
    // Open, Skip and Read are CEF's newer counterpart of ProcessRequest and ReadResponse. Both
    // sets draw on the same m_reader, so they share one stream position.
    bool Open(IJSApiCefRequest *request, bool *handleRequest, IJSApiCefCallback *callback) override;
    bool Skip(int64_t bytesToSkip, int64_t *bytesSkipped, IJSApiCefCallback *callback) override;
    bool Read(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *callback) override;

private:
    QString m_mimeType;
    vbase::qz_comptr<IJSApiCefStreamReader> m_reader;
    // Wider than the 32-bit count of a single read: a body of 3000000000 bytes takes at least two
    // reads.
    qint64 m_length = 0;
    int m_status = 200;
    QMap<QString, QString> m_headers;
};

class VCefSchemeHandlerFactory : public IJSApiCefSchemeHandlerFactory {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefSchemeHandlerFactory>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefSchemeHandlerFactory>>;
    VCefSchemeHandlerFactory();
    virtual ~VCefSchemeHandlerFactory();
    // Stores the pointer without a lock or a reference, so set it before other threads can call
    // Create.
    void setSchemeHandler(VxWebViewSchemeHandler *provider) { m_provider = provider; }
    HRESULT Create(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &schemeName,
                   IJSApiCefRequest *request, IJSApiCefResourceHandler **out) override;

private:
    VxWebViewSchemeHandler *m_provider = nullptr;  // not owned
    vbase::qz_comptr<IJSApiCefStreamReader> m_reader;
};

class VCefSchemeHandlerAdapter : public IJSApiDataResourceHandler {
public:
    VCefSchemeHandlerAdapter();
    virtual ~VCefSchemeHandlerAdapter();

    HRESULT QueryInterface(REFIID iid, void **out) override;
    bool IsReady() override;
    qint64 GetDataLength() override;
    QString GetMimeType() override;
    // The suffix is empty for every request, so a caller has to take the type from GetMimeType or
    // the headers.
    QString GetFileSuffix() override { return QString(); }
    QString Reserved7() override { return QString(); }
    JSApiHeaderMap GetHeaders() override;
    int Read(char *dest, qint64 maximum, qint64 *bytesRead, bool *atEnd) override;
    int Reserved10(void *, void *, void *) override { return 0; }

    void Init(VxWebViewSchemeHandler *provider, IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
              IJSApiCefRequest *request);

private:
    // Incomplete here, so the destructor must be defined where Private is complete; a defaulted
    // one in this header would not compile.
    struct Private;
    std::unique_ptr<Private> d;
};

class VCefSchemeHandlerAdapterFactory : public IJSApiResourceHandlerFactory {
public:
    VCefSchemeHandlerAdapterFactory();
    virtual ~VCefSchemeHandlerAdapterFactory();
    HRESULT QueryInterface(REFIID iid, void **out) override;
    void setSchemeHandler(VxWebViewSchemeHandler *provider) { m_provider = provider; }
    HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                               IJSApiResourceHandler **out) override;

private:
    VxWebViewSchemeHandler *m_provider = nullptr;  // not owned
};

namespace vres {
// A new adapter factory serving the provider, with one reference.
vbase::qz_comptr<IJSApiResourceHandlerFactory> newAdapterFactory(VxWebViewSchemeHandler *provider);
// A new engine scheme-handler factory serving the provider, with one reference.
vbase::qz_comptr<IJSApiCefSchemeHandlerFactory> newSchemeHandlerFactory(VxWebViewSchemeHandler *provider);
} // namespace vres
