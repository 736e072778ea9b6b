// The handler's completion callback on engine thread 5: what the
// smart-network plug-in hears, and the nine values the web view's proxy
// gets queued, in both thread layouts.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "tests/support/smart_network_plugin.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>

namespace loadcomplete {

// A finished request as the engine hands it over; only what the callback reads.
class DoneRequest final : public vtest::CountedFake<IJSApiCefRequest> {
public:
    DoneRequest(QString url, int64_t sentAt) : m_url(std::move(url)), m_sentAt(sentAt) {}
    bool IsReadOnly() override { return true; }
    QString GetURL() override { return m_url; }
    void SetURL(const QString &) override {}
    QString GetMethod() override { return QStringLiteral("GET"); }
    void SetMethod(const QString &) override {}
    void SetReferrer(const QString &, int32_t) override {}
    QString GetReferrerURL() override { return QString(); }
    int32_t GetReferrerPolicy() override { return 0; }
    HRESULT GetPostData(IJSApiCefPostData **out) override
    {
        *out = nullptr;
        return S_OK;
    }
    void SetPostData(IJSApiCefPostData *) override {}
    void GetHeaderMap(JSApiHeaderMap &) override {}
    void SetHeaderMap(const JSApiHeaderMap &) override {}
    QString GetHeaderByName(const QString &) override { return QString(); }
    void SetHeaderByName(const QString &, const QString &, bool) override {}
    void Set(const QString &, const QString &, IJSApiCefPostData *, const JSApiHeaderMap &) override {}
    int32_t GetFlags() override { return 0; }
    void SetFlags(int32_t) override {}
    QString GetFirstPartyForCookies() override { return QString(); }
    void SetFirstPartyForCookies(const QString &) override {}
    int32_t GetResourceType() override { return 6; }
    int32_t GetTransitionType() override { return 0; }
    uint64_t GetIdentifier() override { return 1; }
    int64_t GetResponseTime() override { return m_sentAt; }

private:
    const QString m_url;
    const int64_t m_sentAt;
};

class DoneResponse final : public vtest::CountedFake<IJSApiCefResponse> {
public:
    DoneResponse(int32_t error, int32_t httpStatus, int64_t respondedAt)
        : m_error(error), m_httpStatus(httpStatus), m_respondedAt(respondedAt)
    {
    }
    bool IsReadOnly() override { return true; }
    int32_t GetError() override { return m_error; }
    void SetError(int32_t) override {}
    int32_t GetStatus() override { return m_httpStatus; }
    void SetStatus(int32_t) override {}
    QString GetStatusText() override { return QString(); }
    void SetStatusText(const QString &) override {}
    QString GetMimeType() override { return QStringLiteral("text/plain"); }
    void SetMimeType(const QString &) override {}
    QString GetCharset() override { return QString(); }
    void SetCharset(const QString &) override {}
    QString GetHeaderByName(const QString &) override { return QString(); }
    void SetHeaderByName(const QString &, const QString &, bool) override {}
    void GetHeaderMap(JSApiHeaderMap &) override {}
    void SetHeaderMap(const JSApiHeaderMap &) override {}
    QString GetURL() override { return QString(); }
    void SetURL(const QString &) override {}
    QString GetRemoteHost() override { return QStringLiteral("10.0.0.7"); }
    uint16_t GetRemotePort() override { return 40000; }
    int32_t GetHttpCode() override { return m_httpStatus; }
    int64_t GetResponseTime() override { return m_respondedAt; }

private:
    const int32_t m_error;
    const int32_t m_httpStatus;
    const int64_t m_respondedAt;
};

vtest::SmartNetworkRecorder g_interceptor;
void *interceptor() { return &g_interceptor; }

// A proxy whose queued slots of this callback record what they get; the
// direct four-object slot is the proxy's own and reaches a real web view.
class RecordingProxy : public VxQtCefProxy {
    Q_OBJECT
public:
    std::unique_ptr<VxCefWebView> host = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
    QStringList errors;
    QStringList completions;

public slots:
    void OnResourceLoadError(QString url, int resourceType)
    {
        errors << QStringLiteral("%1 %2").arg(url).arg(resourceType);
    }
    void OnResourceLoadComplete(QString url, int resourceType, QString method, int status, int httpCode,
                                int netError, QString ip, int port, int duration)
    {
        completions << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
                           .arg(url)
                           .arg(resourceType)
                           .arg(method)
                           .arg(status)
                           .arg(httpCode)
                           .arg(netError)
                           .arg(ip)
                           .arg(port)
                           .arg(duration);
    }
};

} // namespace loadcomplete

using namespace loadcomplete;

namespace {

const QString kUrl = QStringLiteral("https://res.test/a.js");

struct CompleteCase {
    const char *name;
    int status;           // the request status: 1 success, 3 canceled, 4 failed
    int error;            // the response's net error
    int64_t sentAt;       // the request's time stamp
    int64_t respondedAt;  // the response's; 0 is not known
    const char *told;     // what the interceptor hears ("" nothing)
    int duration;
};

const CompleteCase kCompleteCases[] = {
    {"SuccessIsTold", 1, 0, 3500, 5000, "1 200", 1},
    {"FailureIsToldNotOk", 4, -105, 3500, 5000, "0 200", 1},
    {"CacheMissIsNotTold", 4, -400, 3500, 5000, "", 1},
    {"CanceledIsNotTold", 3, -3, 3500, 5000, "", 1},
    {"NoResponseTimeNoDuration", 1, 0, 123456789, 0, "1 200", 0},
    {"ShortNegativeTruncatesToZero", 1, 0, 1000, 1, "1 200", 0},
    {"NegativeTruncatesTowardZero", 1, 0, 2500, 1000, "1 200", -1},
};

void PrintTo(const CompleteCase &c, std::ostream *os) { *os << c.name; }

class LoadComplete : public vtest::EngineLayoutTableTest<CompleteCase> {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTableTest<CompleteCase>::SetUp();
        m_handler = vtest::newHandler();
        m_proxy = QSharedPointer<RecordingProxy>(new RecordingProxy, &QObject::deleteLater);
        m_proxy->SetWebViewPrivate(m_proxy->host->webViewPrivate());
        m_handler->SetQtCefProxy(m_proxy);
    }
    void TearDown() override
    {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
        m_handler->ReleaseBrowser();
        m_handler->Release();
        m_proxy.reset();
        vtest::pumpEvents();
        vtest::EngineLayoutTableTest<CompleteCase>::TearDown();
    }

    // Another part of the process has loaded the plug-in.
    vtest::LoadedSmartNetworkPlugin m_plugin{&interceptor};
    vbase::VComObject<VxCefHandler> *m_handler = nullptr;
    QSharedPointer<RecordingProxy> m_proxy;
};

TEST_P(LoadComplete, Table)
{
    const CompleteCase &c = tableCase();
    ASSERT_TRUE(m_plugin.loaded());
    vbase::qz_comptr<IJSApiCefRequest> request;
    request.attach(new DoneRequest(kUrl, c.sentAt));
    vbase::qz_comptr<IJSApiCefResponse> response;
    response.attach(new DoneResponse(c.error, 200, c.respondedAt));
    vtest::runOnEngine(5, [&] {
        m_handler->OnResourceLoadComplete(nullptr, nullptr, request.get(), response.get(), c.status, 10);
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return !m_proxy->completions.isEmpty(); }));
    vtest::pumpEvents();

    const QString told = QString::fromLatin1(c.told);
    EXPECT_EQ(g_interceptor.loads(), told.isEmpty() ? QStringList() : QStringList{told + QLatin1Char(' ') + kUrl});
    EXPECT_EQ(m_proxy->errors, c.status == 4 ? QStringList{kUrl + QStringLiteral(" 6")} : QStringList());
    EXPECT_EQ(m_proxy->completions,
              QStringList{QStringLiteral("%1,6,GET,%2,200,%3,10.0.0.7,40000,%4")
                              .arg(kUrl)
                              .arg(c.status)
                              .arg(c.error)
                              .arg(c.duration)});
}

VTEST_ENGINE_LAYOUTS_TABLE(LoadComplete, kCompleteCases);

} // namespace

#include "load_complete_test.moc"
