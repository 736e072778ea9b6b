#pragma once
// One engine object each, for the web view's resource signals. Built on the
// widget's stack around one emission: a receiver uses them inside its slot
// and copies out what it keeps. They add no locking and call the engine on
// the receiver's thread.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_resources.h"
#include "base/qz_comptr.h"

#include <QMap>
#include <QString>

class VCefBrowser final {
public:
    explicit VCefBrowser(vbase::qz_comptr<IJSApiCefBrowser> browser) : m_browser(std::move(browser)) {}
    IJSApiCefBrowser *browser() const { return m_browser.get(); }

private:
    vbase::qz_comptr<IJSApiCefBrowser> m_browser;
};

class VCefFrame final : public IVCefFrame {
public:
    explicit VCefFrame(vbase::qz_comptr<IJSApiCefFrame> frame) : m_frame(std::move(frame)) {}
    void executeJavaScript(const QString &code, const QString &scriptUrl, int startLine) override;
    QString getUrl() override;

private:
    vbase::qz_comptr<IJSApiCefFrame> m_frame;
};

class VCefRequest final : public IVCefRequest {
public:
    explicit VCefRequest(vbase::qz_comptr<IJSApiCefRequest> request) : m_request(std::move(request)) {}
    // One value per name: the last of a repeated name wins.
    void getHeaders(QMap<QString, QString> &headers) override;
    // Exactly these headers.
    void setHeaders(QMap<QString, QString> headers) override;
    // Beside the present ones; nothing is replaced.
    void addHeaders(QMap<QString, QString> headers) override;
    int getResourceType() override;
    QString getUrl() override;
    QString getMethod() override;

private:
    vbase::qz_comptr<IJSApiCefRequest> m_request;
};

class VCefResponse final : public IVCefResponse {
public:
    explicit VCefResponse(vbase::qz_comptr<IJSApiCefResponse> response) : m_response(std::move(response)) {}
    virtual ~VCefResponse() = default;
    int getError() override;
    int getStatus() override;
    QString getStatusText() override;
    QString getMimeType() override;
    QString getUrl() override;
    qint64 getResponseTime() override;
    QString getRemoteHost() override;
    int getRemotePort() override;
    int getHttpCode() override;
    // Every value of a repeated name.
    QMap<QString, QString> getHeaders() override;

private:
    vbase::qz_comptr<IJSApiCefResponse> m_response;
};

class VCefRequestCallBack final : public IVCefRequestCallBack {
public:
    explicit VCefRequestCallBack(vbase::qz_comptr<IJSApiCefRequestCallback> callback)
        : m_callback(std::move(callback))
    {
    }
    void continueRequest(bool allow) override;

private:
    vbase::qz_comptr<IJSApiCefRequestCallback> m_callback;
};
