#pragma once
// Data providers: URL prefixes answered by functions of the host, at once or
// later and from any thread. The factory keeps the list (and one fallback
// consulted after it); the handler holds one request's result for the host
// script core; the callback object is what the provider sees.

#include "hostapi/cef_resources.h"
#include "base/qz_comptr.h"
#include "resources/vprefixindex.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

using VCefResourceProvider = std::function<bool(std::shared_ptr<IWebViewResourceProviderCallback>)>;

class VCefLocalDataResourceHandler : public IJSApiDataResourceHandler, public IJSApiAsyncResourceHandler {
public:
    VCefLocalDataResourceHandler();
    virtual ~VCefLocalDataResourceHandler();

    HRESULT QueryInterface(REFIID iid, void **out) override;
    bool IsReady() override;
    qint64 GetDataLength() override;
    QString GetMimeType() override { return QString(); }
    QString GetFileSuffix() override;
    QString Reserved7() override { return QString(); }
    JSApiHeaderMap GetHeaders() override;
    int Read(char *dest, qint64 maximum, qint64 *bytesRead, bool *atEnd) override;
    int Reserved10(void *, void *, void *) override { return 0; }
    HRESULT SetReadyCallback(IJSApiCefCallback *callback) override;

    // The provider's answer; it may finish before this returns, later, or
    // from another thread.
    bool Init(const VCefResourceProvider &provider, IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
              IJSApiCefRequest *request);
    // The first result counts; later ones are ignored.
    void onProviderResult(const QVariantMap &result);

private:
    QString m_url;           // set by Init
    int m_resourceType = 0;  // set by Init
    std::mutex m_mutex;
    QVariantMap m_result;                             // m_mutex
    QByteArray m_data;                                // m_mutex
    std::unique_ptr<QBuffer> m_buffer;                // m_mutex
    bool m_ready = false;                             // m_mutex
    vbase::qz_comptr<IJSApiCefCallback> m_pending;    // m_mutex
};

// What one provider call is given. Dropped without a finish, it finishes
// with an empty result, so the engine is never left waiting.
class VCefResourceProviderHandler final : public IWebViewResourceProviderCallback {
public:
    using FinishFunction = std::function<void(const QVariantMap &)>;
    VCefResourceProviderHandler(vbase::qz_comptr<IJSApiCefRequest> request, FinishFunction finish);
    ~VCefResourceProviderHandler() override;

    int getRequestId() override;
    QString getUrl() override;
    void finish(const QVariantMap &result) override;
    QString getMethod() override;
    void getHeaders(JSApiHeaderMap &headers) override;

private:
    vbase::qz_comptr<IJSApiCefRequest> m_request;
    std::mutex m_finishMutex;
    FinishFunction m_finish;  // m_finishMutex; taken by the first finish
};

class VCefLocalDataResourceHandlerFactory {
public:
    using Entry = QPair<QString, VCefResourceProvider>;
    using EntryList = QList<Entry>;

    VCefLocalDataResourceHandlerFactory();
    virtual ~VCefLocalDataResourceHandlerFactory();

    // Appends; an empty prefix or function is refused (false, logged).
    bool addDataProviders(const EntryList &providers);
    EntryList dataProviders() const;
    // Tried for URLs of its prefix after every entry of the list; set once.
    bool setFallback(const QString &prefix, const VCefResourceProvider &provider);
    QString fallbackPrefix() const;
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                       IJSApiResourceHandler **out);

private:
    bool tryEntry(const VCefResourceProvider &provider, const QString &url, IJSApiCefBrowser *browser,
                  IJSApiCefFrame *frame, IJSApiCefRequest *request, IJSApiResourceHandler **out);

    mutable std::mutex m_listMutex;
    vres::VPrefixIndexPtr<VCefResourceProvider> m_index;  // m_listMutex
    QString m_fallbackPrefix;                             // m_listMutex
    VCefResourceProvider m_fallback;                      // m_listMutex
};

namespace vres {
// Header values the engine may carry: no CR, LF or NUL.
bool headerValueAcceptable(const QString &name, const QString &value);
} // namespace vres
