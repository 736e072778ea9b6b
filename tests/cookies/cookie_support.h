#pragma once
// A web view with a live browser for the cookie tests, and a recorder of
// completion answers.

#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "tests/support/engine_fixture.h"
#include "webview/vxcefwebview.h"

#include <QMutex>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace cookietest {

// Answers with the thread each came on.
struct Answers {
    QMutex mutex;
    QStringList answers;
    QList<QThread *> threads;
    void add(const QString &answer)
    {
        QMutexLocker lock(&mutex);
        answers << answer;
        threads << QThread::currentThread();
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return answers.size();
    }
};

QString describe(const QList<QNetworkCookie> &cookies);
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain = QString(),
                      const QString &path = QString());

class LiveView : public vtest::EngineLayoutTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes view with a browser on url, cache under cachePath.
    void open(const QString &url = QStringLiteral("https://www.a.example/start"), const QString &cachePath = QString());
    void close();
    IVxWebView *web() const { return view.get(); }
    VxCefHandler *handler() const;
    IJSApiCefRequestContext *context();
    QStringList storedNames();
    // Retrieves the cookies of url through the web view and waits for them.
    QString retrieve(const QString &url);

    std::unique_ptr<VxCefWebView> view;
    vbase::qz_comptr<IJSApiCefRequestContext> m_context;
};

} // namespace cookietest
