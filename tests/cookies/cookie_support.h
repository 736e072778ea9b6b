#pragma once
// A web view with a live browser for the cookie tests, and a recorder of
// completion answers.

#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "tests/support/engine_fixture.h"
#include "webview/vxcefwebview.h"

#include <mutex>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace cookietest {

// Answers with the thread each came on.
struct Answers {
    std::mutex mutex;
    QStringList answers;
    QList<QThread *> threads;
    void add(const QString &answer)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answers << answer;
        threads << QThread::currentThread();
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answers.size();
    }
};

QString describe(const QList<QNetworkCookie> &cookies);
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain = QString(),
                      const QString &path = QString());

// The thread a table case issues its commands on: the Qt thread, or a
// worker with its own event loop.
class CallingThread {
public:
    explicit CallingThread(bool worker);
    ~CallingThread();
    QThread *thread() const;
    // Runs fn on the thread and returns once it has run.
    void run(const std::function<void()> &fn);
    // Ends the worker once its answers and deletions have run.
    void stop();

private:
    QThread m_worker;
    QObject m_context;
    bool m_onWorker;
};

// Each case once from the Qt thread and once from a worker.
template <class Case, size_t N>
std::vector<std::tuple<Case, bool>> onBothThreads(const Case (&cases)[N])
{
    std::vector<std::tuple<Case, bool>> out;
    for (const Case &c : cases)
        for (bool worker : {false, true})
            out.emplace_back(c, worker);
    return out;
}

// Names: case, calling thread, layout.
template <class Case>
std::string threadCaseName(
    const ::testing::TestParamInfo<std::tuple<hostsim::EngineLayout, std::tuple<Case, bool>>> &info)
{
    const auto &inner = std::get<1>(info.param);
    return std::string(std::get<0>(inner).name) + (std::get<1>(inner) ? "_Worker_" : "_QtThread_")
           + hostsim::engineLayoutName(std::get<0>(info.param));
}

} // namespace cookietest

// A table of Case run from both threads in both engine layouts.
#define COOKIETEST_THREAD_TABLE(Fixture, Case, cases)                                                        \
    INSTANTIATE_TEST_SUITE_P(Layouts, Fixture,                                                               \
                             ::testing::Combine(::testing::Values(hostsim::EngineLayout::Separate,           \
                                                                  hostsim::EngineLayout::Qt),                \
                                                ::testing::ValuesIn(cookietest::onBothThreads(cases))),     \
                             cookietest::threadCaseName<Case>)

namespace cookietest {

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
