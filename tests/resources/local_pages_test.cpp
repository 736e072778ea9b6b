// Local pages end to end, as a host drives them: a folder mapped as
// app://res/, data providers, Qt resources on both roads, the resource
// signals, removal and close; in both engine thread layouts.
#include "entry/module_entry.h"
#include "hostapi/cef_resources.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "resources/vcefwrappers.h"
#include "resources/vresourcecount.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/sanitizer.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QThread>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Ends in a slash on purpose: a test URL is this prefix plus a name from kSite, so what follows
// the prefix is the path below the mapped folder.
const QString kPrefix = QStringLiteral("app://res/");

// One file of the mapped folder and the type it must be served with. The name serves twice, as the
// relative path on disk and as the tail of the URL; the size sets both the bytes written and the
// number of reads expected.
struct SiteFile {
    const char *name;
    const char *mime;
    int size;
};

// The sizes put files on both sides of the 65536-byte read. 300 bytes take one read, 70000 take
// two and 150000 take three, so a reader that stops after its first piece fails on the script and
// the logo.
const SiteFile kSite[] = {
    {"index.html", "text/html", 300},
    {"css/site.css", "text/css", 2000},
    {"js/app.js", "text/javascript", 70000},  // more than one read
    {"img/logo.png", "image/png", 150000},
    {"fonts/body.woff2", "font/woff2", 9000},
    // Types as the system's media-types table gives them.
    {"js/module.mjs", "text/javascript", 500},
    {"fonts/head.otf", "font/otf", 3000},
    {"bin/app.wasm", "application/wasm", 4000},
    {"media/clip.ogg", "audio/ogg", 5000},
};

// Gives the first value in response order. A name that is absent comes back as a null string,
// which compares equal to an empty one. For a repeated name the later values are lost here, so the
// Set-Cookie checks walk the header list themselves.
QString headerValue(const hostsim::ServedResource &served, const QString &name)
{
    for (const auto &h : served.headers)
        if (h.first == name)
            return h.second;
    return QString();
}

// Fixture for the end-to-end tests. SetUp fills a temporary folder from kSite and keeps just the
// digests; a test then calls create(), registers its mappings or providers on the view, and calls
// openBrowser(), whose identifier goes into hostsim::fetchResource(). TearDown takes the view down
// and then checks that nothing is left alive and that no call ran on a wrong thread.
class LocalPages : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        ASSERT_TRUE(m_site.isValid());
        // Every file gets its own seed, 'a' for index.html up to 'i' for the ninth entry, so that
        // serving the wrong file shows up as a digest mismatch.
        char seed = 'a';
        for (const SiteFile &f : kSite) {
            const QByteArray bytes = vrestest::pattern(f.size, seed++);
            vrestest::writeFile(m_site.filePath(QString::fromLatin1(f.name)), bytes);
            m_digests.insert(QString::fromLatin1(f.name), vrestest::sha256(bytes));
        }
        // The recorded calls live outside the fixture. Entries left by an earlier test would
        // satisfy the AddFileMappings check or spoil the count of "qrc:" announcements.
        hostsim::clearLocalResourceManagerCalls();
    }

    void TearDown() override
    {
        // The view goes first, while the engine still runs, because closing its browser needs both
        // the engine and the Qt event loop. Events are pumped again after each wait, so that work
        // posted back to this thread during the wait is done before the counts below.
        m_view.reset();
        vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; });
        vtest::pumpEvents();
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        vtest::EngineLayoutTest::TearDown();
        vtest::pumpEvents();
        // Counted after the base fixture has gone down; taken earlier, objects still held by the
        // engine would read as leaks.
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
        EXPECT_EQ(vres::liveObjects(), 0);
        EXPECT_TRUE(hostsim::findLog(QStringLiteral("destroyed off the IO thread")).isEmpty());
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
    }

    // The returned pointer is borrowed: m_view owns the view, so a test must not delete it, and it
    // dangles after m_view.reset(). The cast gives the tests the concrete class, which they need
    // for its signals.
    IVxWebView *create()
    {
        IVxWebView *web = CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0);
        m_view.reset(static_cast<VxCefWebView *>(web));
        return web;
    }

    // Opens the URL and returns the identifier of the browser that came of it, or -1 if the list
    // of created browsers did not grow. Whatever the start page depends on, mappings and providers
    // alike, must be registered before this call.
    int openBrowser(IVxWebView *web, const QString &url)
    {
        const int before = hostsim::createdBrowsers().size();
        web->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/cache"),
                           m_profile.path() + QStringLiteral("/cookies"));
        // Waits for a load record as well as for the browser, since the tests read
        // loadRecords().last() straight afterwards. EXPECT is used because ASSERT returns without
        // a value and cannot stand in a function that returns int.
        EXPECT_TRUE(vtest::waitUntil([&] { return !hostsim::loadRecords().isEmpty() && web->isBrowserCreated(); }));
        hostsim::waitEngineIdle();
        const auto browsers = hostsim::createdBrowsers();
        return browsers.size() > before ? browsers.last().identifier : -1;
    }

    QTemporaryDir m_site;
    QTemporaryDir m_profile;
    QMap<QString, QByteArray> m_digests;
    // Declared after the two folders, so it is destroyed before them: even if TearDown is cut
    // short, the view is gone before its site and profile are deleted from disk.
    std::unique_ptr<VxCefWebView> m_view;
};

TEST_P(LocalPages, AMappedFolderServesEveryFileWithItsBytesTypeAndHeaders)
{
    IVxWebView *web = create();
    // The mapping is in place before the browser opens because the start page itself must come out
    // of the folder.
    ASSERT_TRUE(web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0));
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    ASSERT_GT(id, 0);

    // The page itself came from the folder.
    const hostsim::LoadRecord page = hostsim::loadRecords().last();
    EXPECT_TRUE(page.resourceHandler);
    EXPECT_EQ(page.served.httpStatus, 200);
    EXPECT_EQ(page.served.sha256, m_digests.value(QStringLiteral("index.html")));

    // Each file is fetched through the open browser and compared by digest, length, type and
    // headers. The expected reads are the size divided by 65536, rounded up: for 150000 bytes,
    // 215535 / 65536 gives 3.
    for (const SiteFile &f : kSite) {
        const hostsim::ServedResource served = hostsim::fetchResource(id, kPrefix + QString::fromLatin1(f.name));
        EXPECT_EQ(served.httpStatus, 200) << f.name;
        EXPECT_EQ(served.mimeType, QString::fromLatin1(f.mime)) << f.name;
        EXPECT_EQ(served.length, f.size) << f.name;
        EXPECT_EQ(served.sha256, m_digests.value(QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(headerValue(served, QStringLiteral("Access-Control-Allow-Origin")), QStringLiteral("*")) << f.name;
        EXPECT_EQ(headerValue(served, QStringLiteral("Is-Needs-Sign-Verify")), QStringLiteral("true")) << f.name;
        // Read in 64 KiB pieces, never whole.
        EXPECT_EQ(served.reads, (f.size + 65535) / 65536) << f.name;
    }
    // The host's manager heard of the mapping, from its own thread.
    bool told = false;
    // filter() matches substrings, so the prefix is found even if the recorded argument holds more
    // than the prefix, such as the folder next to it.
    for (const auto &call : hostsim::localResourceManagerCalls())
        told = told || (call.op == QLatin1String("AddFileMappings") && !call.args.filter(kPrefix).isEmpty());
    EXPECT_TRUE(told);
}

TEST_P(LocalPages, FileBeforeProviderAMissingFileFallsThroughAndRemovalEndsTheMapping)
{
    IVxWebView *web = create();
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    QMap<QString, VxWebViewResourceProvider> providers;
    // Registered for the same prefix as the folder, with a fixed body unlike any file. The body
    // alone therefore tells which of the two answered. It finishes before returning, so no request
    // is left pending.
    providers.insert(kPrefix, [](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        cb->finish({{QStringLiteral("resourceData"), QByteArray("from the provider")}});
        return true;
    });
    ASSERT_TRUE(web->addLocalResources(providers));
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));

    EXPECT_EQ(hostsim::fetchResource(id, kPrefix + QStringLiteral("css/site.css")).sha256,
              m_digests.value(QStringLiteral("css/site.css")));
    hostsim::ServedResource fallen = hostsim::fetchResource(id, kPrefix + QStringLiteral("missing.txt"));
    EXPECT_EQ(fallen.body, QByteArray("from the provider"));
    // A way out of the folder is no file: the provider answers it instead.
    hostsim::clearLog();
    // Decoded, the tail reads ../../etc/passwd. Two things must hold: the file road writes exactly
    // one refusal line, which is why the log was cleared just before, and the request still goes
    // on to the provider instead of failing.
    fallen = hostsim::fetchResource(id, kPrefix + QStringLiteral("..%2F..%2Fetc%2Fpasswd"));
    EXPECT_EQ(fallen.body, QByteArray("from the provider"));
    EXPECT_EQ(hostsim::findLog(QStringLiteral("refused app://res/")).size(), 1);

    // Removal takes away the folder but not the provider of the same prefix. The stylesheet that
    // came from disk above now gets the provider's body, on a browser that was already open.
    EXPECT_TRUE(web->removeLocalResources({kPrefix}));
    EXPECT_EQ(hostsim::fetchResource(id, kPrefix + QStringLiteral("css/site.css")).body,
              QByteArray("from the provider"));
    // Clearing keeps everything and says so.
    hostsim::clearLog();
    web->clearLocalResources();
    EXPECT_FALSE(hostsim::findLog(QStringLiteral("clearLocalResources")).isEmpty());
}

TEST_P(LocalPages, ALateProviderOffThreadIsReadOnceItFinishes)
{
    IVxWebView *web = create();
    // Holding the shared pointer keeps the request open after the provider has returned true. It
    // is set on the thread that calls the provider and read on the one started below, hence the
    // mutex.
    std::shared_ptr<IWebViewResourceProviderCallback> held;
    std::mutex heldMutex;
    QMap<QString, VxWebViewResourceProvider> providers;
    providers.insert(QStringLiteral("app://late/"), [&](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        std::lock_guard<std::mutex> lock(heldMutex);
        held = cb;
        return true;
    });
    web->addLocalResources(providers);
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    // Must be running before the fetch: fetchResource() returns the finished answer, so this
    // thread has to complete the request while the test's own thread is inside that call.
    std::thread provider([&] {
        for (;;) {
            // The lock is released at the end of each pass, which gives the provider a chance to
            // store the callback between two looks.
            std::lock_guard<std::mutex> lock(heldMutex);
            if (held) {
                held->finish({{QStringLiteral("resourceData"), QByteArray("late bytes")},
                              {QStringLiteral("headerMap"), QVariantMap{{QStringLiteral("X-Late"), QStringLiteral("1")}}}});
                held.reset();
                return;
            }
        }
    });
    const hostsim::ServedResource served = hostsim::fetchResource(id, QStringLiteral("app://late/data.json"));
    // Joined before the checks, since the thread uses held and heldMutex from this scope, and
    // destroying a thread that is still joinable ends the process.
    provider.join();
    EXPECT_EQ(served.body, QByteArray("late bytes"));
    // The provider handed over data and headers but no type; the expected one goes with the .json
    // ending of the URL.
    EXPECT_EQ(served.mimeType, QStringLiteral("application/json"));
    EXPECT_EQ(headerValue(served, QStringLiteral("X-Late")), QStringLiteral("1"));
}

TEST_P(LocalPages, AQrcStartUrlIsServedFromQtResources)
{
    IVxWebView *web = create();
    // No mapping or provider is registered here: "qrc:" URLs have to work without any help from
    // the host.
    const int id = openBrowser(web, QStringLiteral("qrc:/pages/index.html"));
    ASSERT_GT(id, 0);
    // QFile names the same compiled-in resource with ":/" where the URL has "qrc:/", so the
    // expected bytes are read from the source and not repeated in the test.
    QFile index(QStringLiteral(":/pages/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const hostsim::LoadRecord page = hostsim::loadRecords().last();
    EXPECT_EQ(page.served.body, index.readAll());
    EXPECT_EQ(page.served.mimeType, QStringLiteral("text/html"));
    const hostsim::ServedResource missing = hostsim::fetchResource(id, QStringLiteral("qrc:/pages/missing.js"));
    EXPECT_EQ(missing.httpStatus, 404);
    EXPECT_EQ(missing.length, 0);
    // The reader takes the path as the URL has it: an escaped blank names
    // no resource.
    EXPECT_EQ(hostsim::fetchResource(id, QStringLiteral("qrc:/pages/a%20b.txt")).httpStatus, 404);

    // One reader for every "qrc:" request, told to the host once.
    for (int i = 0; i < 20; ++i) {
        // The query must count neither for the lookup nor for the type: site.css?v=2 still finds
        // site.css and is still text/css.
        const hostsim::ServedResource css = hostsim::fetchResource(id, QStringLiteral("qrc:/pages/site.css?v=2"));
        ASSERT_EQ(css.body, QByteArray("body { color: #123; }\n"));
        ASSERT_EQ(css.mimeType, QStringLiteral("text/css"));
    }
    // By now the page, the two misses and twenty stylesheet fetches have asked for "qrc:" URLs, 23
    // requests in all, and the host's manager must have heard of the prefix once. contains() on
    // the list wants an entry equal to "qrc:", not one that merely holds it.
    int toldQrc = 0;
    for (const auto &call : hostsim::localResourceManagerCalls())
        toldQrc += call.op == QLatin1String("SetDataPrefixes") && call.args.contains(QStringLiteral("qrc:")) ? 1 : 0;
    EXPECT_EQ(toldQrc, 1);
}

TEST_P(LocalPages, ACustomSchemeOnALiveBrowserIsServedByItsProvider)
{
    class Provider final : public VxWebViewSchemeHandler {
    public:
        QString getMimeType(const QString &) override { return QStringLiteral("text/plain"); }
        // Echoes the URL as the body, so the test sees exactly which URL reached the handler. The
        // buffer comes from new[] and is not freed here; it passes to the caller, with its length
        // in *size and no terminating zero.
        void getData(const QString &url, char **data, qint64 *size) override
        {
            const QByteArray bytes = url.toUtf8();
            *data = new char[size_t(bytes.size())];
            std::copy(bytes.begin(), bytes.end(), *data);
            *size = bytes.size();
        }
        QUrl toUrl(const QString &text) override { return QUrl(text); }
        QMap<QString, QString> getHeaders(const QString &, const QString &) override
        {
            return {{QStringLiteral("X-Scheme"), QStringLiteral("mine")}};
        }
    } provider;
    IVxWebView *web = create();
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    VxWebViewScheme scheme;
    scheme.scheme = QStringLiteral("mine");
    // A raw pointer to an object on this stack. The view and its browser must therefore be gone
    // before the scope ends, which is what the reset and the two waits at the end are for.
    scheme.handler = &provider;
    // Added after the browser opened, which is the point of the test: the scheme has to take
    // effect without a new browser.
    web->addCustomScheme(scheme);
    const hostsim::ServedResource served = hostsim::fetchResource(id, QStringLiteral("mine://x/y"));
    EXPECT_EQ(served.body, QByteArray("mine://x/y"));
    EXPECT_EQ(headerValue(served, QStringLiteral("X-Scheme")), QStringLiteral("mine"));
    m_view.reset();  // the provider goes with this scope
    vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; });
    hostsim::waitEngineIdle();
}

// A scheme known at creation is also registered as the engine's own
// factory; the simulated engine is sent down that road alone. The
// provider's headers join those the engine put in the response, and the
// host's response wrapper keeps every value of a repeated name.
TEST_P(LocalPages, TheEngineSchemeFactoryAddsHeadersAndAnswersMissingAndUnreadableResources)
{
    class Provider final : public VxWebViewSchemeHandler {
    public:
        QString getMimeType(const QString &) override { return QStringLiteral("text/plain"); }
        void getData(const QString &url, char **data, qint64 *size) override
        {
            // Leaves *data and *size untouched, which is how this handler says there is nothing at
            // the URL; a 404 is expected for it.
            if (url.endsWith(QLatin1String("missing")))
                return;
            const QByteArray bytes = url.toUtf8();
            *data = new char[size_t(bytes.size())];
            std::copy(bytes.begin(), bytes.end(), *data);
            *size = bytes.size();
        }
        QUrl toUrl(const QString &text) override { return QUrl(text); }
        QMap<QString, QString> getHeaders(const QString &, const QString &) override
        {
            // Set-Cookie repeats the name the engine is told to put in the response below. Both
            // values must survive, a=1 and b=2, so merging by overwriting would fail the test.
            return {{QStringLiteral("Set-Cookie"), QStringLiteral("b=2")}, {QStringLiteral("X-Scheme"), QStringLiteral("mine")}};
        }
    } provider;
    hostsim::setEngineSchemeRoad(true);
    hostsim::setEngineResponseHeaders({{QStringLiteral("Set-Cookie"), QStringLiteral("a=1")}});
    IVxWebView *web = create();
    VxWebViewScheme scheme;
    scheme.scheme = QStringLiteral("mine");
    scheme.handler = &provider;
    // Unlike the live-browser test, the scheme is added before openBrowser(), so that it is known
    // when the browser is created.
    web->addCustomScheme(scheme);
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    ASSERT_GT(id, 0);
    QStringList wrapperCookies;
    QObject::connect(m_view.get(), &VxCefWebView::resourceLoadComplete, m_view.get(),
                     [&](VCefBrowserPtr, VCefFramePtr, VCefRequestPtr, VCefResponsePtr response) {
                         // values() gives the values of a repeated key with the latest insertion
                         // first, so their order says nothing about the response. The list is
                         // sorted before it is compared, while the headers of the served response
                         // are compared in their own order, the engine's before the provider's.
                         wrapperCookies = QMultiMap<QString, QString>(response->getHeaders()).values(QStringLiteral("Set-Cookie"));
                     },
                     Qt::DirectConnection);

    // One case for each outcome: data found, nothing found, and data found but no stream reader to
    // carry it. Type and headers are checked in all three, so error answers must carry them too.
    struct Case {
        const char *url;
        bool readerFails;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"mine://x/page", false, 200, "mine://x/page"},
        {"mine://x/missing", false, 404, ""},
        {"mine://x/unreadable", true, 500, ""},  // the engine made no stream reader
    };
    for (const Case &c : cases) {
        hostsim::setStreamReaderFails(c.readerFails);
        // Cleared on each pass, so after the loop the log holds the last case alone and the count
        // of one below belongs to the unreadable URL.
        hostsim::clearLog();
        wrapperCookies.clear();
        const hostsim::ServedResource served = hostsim::fetchResource(id, QString::fromLatin1(c.url));
        EXPECT_EQ(served.httpStatus, c.status) << c.url;
        EXPECT_EQ(served.body, c.body) << c.url;
        EXPECT_EQ(served.length, c.body.size()) << c.url;
        EXPECT_EQ(served.mimeType, QStringLiteral("text/plain")) << c.url;
        QStringList cookies;
        for (const auto &h : served.headers)
            if (h.first == QLatin1String("Set-Cookie"))
                cookies << h.second;
        EXPECT_EQ(cookies, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")})) << c.url;
        EXPECT_EQ(headerValue(served, QStringLiteral("X-Scheme")), QStringLiteral("mine")) << c.url;
        std::sort(wrapperCookies.begin(), wrapperCookies.end());
        EXPECT_EQ(wrapperCookies, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")})) << c.url;
    }
    hostsim::setStreamReaderFails(false);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("no stream reader for mine://x/unreadable")).size(), 1);
    QObject::disconnect(m_view.get(), &VxCefWebView::resourceLoadComplete, nullptr, nullptr);
    m_view.reset();  // the provider goes with this scope
    vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; });
    hostsim::waitEngineIdle();
}

// The lines the two local-resource factories write when they hand out a
// handler, word for word.
TEST_P(LocalPages, TheLocalFactoriesLogEachHandlerTheyHandOut)
{
    IVxWebView *web = create();
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    QMap<QString, VxWebViewResourceProvider> providers;
    providers.insert(QStringLiteral("app://data/"), [](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        cb->finish({{QStringLiteral("resourceData"), QByteArray("data")}});
        return true;
    });
    web->addLocalResources(providers);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    ASSERT_GT(id, 0);

    // The file line ends with the path on disk, while the data line stops at the URL. The "qrc:"
    // case shows that Qt resources are handed out by the data factory, not by one of their own.
    const struct {
        QString url;
        QString line;
    } cases[] = {
        {kPrefix + QStringLiteral("css/site.css"),
         QStringLiteral("[VCefLocalFileResourceHandlerFactory::GetResourceHandler] Get file type local resource "
                        "handler. url: app://res/css/site.css, path: ")
             + m_site.path() + QStringLiteral("/css/site.css")},
        {QStringLiteral("app://data/x.json"),
         QStringLiteral("[VCefLocalDataResourceHandlerFactory::GetResourceHandler] Get data type local resource "
                        "handler. url: app://data/x.json")},
        {QStringLiteral("qrc:/pages/site.css"),
         QStringLiteral("[VCefLocalDataResourceHandlerFactory::GetResourceHandler] Get data type local resource "
                        "handler. url: qrc:/pages/site.css")},
    };
    for (const auto &c : cases) {
        hostsim::clearLog();
        EXPECT_EQ(hostsim::fetchResource(id, c.url).httpStatus, 200) << c.url.toStdString();
        // The search text is common to both factories' lines, so a second handler handed out for
        // the same request would make the count two. ASSERT is needed because first() on an empty
        // list is not allowed.
        const QVector<hostsim::LogLine> lines = hostsim::findLog(QStringLiteral("local resource handler"));
        ASSERT_EQ(lines.size(), 1) << c.url.toStdString();
        EXPECT_EQ(lines.first().level, hostsim::LogLevel::Info);
        EXPECT_EQ(lines.first().tag, QStringLiteral("vcefwebview"));
        EXPECT_EQ(lines.first().message, c.line);
    }
}

TEST_P(LocalPages, ResourceLoadCompleteCarriesWrappersOnTheQtThreadOnlyWithReceivers)
{
    IVxWebView *web = create();
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    QStringList seen;
    bool onQtThread = true;
    // Connected after the page has loaded, so the page is not among the URLs seen. The direct
    // connection makes the slot run on the emitting thread; a queued one would run on the
    // receiver's thread whatever the emitter did, and the thread check would prove nothing.
    QObject::connect(m_view.get(), &VxCefWebView::resourceLoadComplete, m_view.get(),
                     [&](VCefBrowserPtr, VCefFramePtr, VCefRequestPtr request, VCefResponsePtr response) {
                         onQtThread = onQtThread && QThread::currentThread() == qApp->thread();
                         seen << request->getUrl() + QLatin1Char(' ') + QString::number(response->getStatus());
                     },
                     Qt::DirectConnection);
    hostsim::fetchResource(id, kPrefix + QStringLiteral("css/site.css"));
    EXPECT_EQ(seen, QStringList{kPrefix + QStringLiteral("css/site.css 200")});
    EXPECT_TRUE(onQtThread);
    // Null signal arguments drop every connection of this signal to any receiver. The next fetch
    // must then leave the list at its one entry.
    QObject::disconnect(m_view.get(), &VxCefWebView::resourceLoadComplete, nullptr, nullptr);
    hostsim::fetchResource(id, kPrefix + QStringLiteral("js/app.js"));
    EXPECT_EQ(seen.size(), 1);
}

// Peak resident memory of the process, in KiB.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   12345 kB". Dropping the six characters of the label, trimming,
    // and taking the part before the first blank leaves 12345. If the file cannot be opened or has
    // no such line, the result is -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

TEST_P(LocalPages, ServingALargeFileReadsItInChunksNotWhole)
{
#ifdef VTEST_ASAN
    constexpr qint64 kSize = 32LL * 1024 * 1024;  // the sanitizer's heap gives no figure; the road still runs
#else
    constexpr qint64 kSize = 256LL * 1024 * 1024;
#endif
    {
        QFile big(m_site.filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Written a mebibyte at a time so the test never holds the file itself. The figure
        // measured is a high-water mark: building 256 MiB here would raise it beforehand and hide
        // any growth during the fetch.
        const QByteArray chunk = vrestest::pattern(1024 * 1024, 'z');
        for (qint64 written = 0; written < kSize; written += chunk.size())
            big.write(chunk);
    }
    IVxWebView *web = create();
    web->addLocalResources(QList<QPair<QString, QString>>{{kPrefix, m_site.path()}}, 0);
    const int id = openBrowser(web, kPrefix + QStringLiteral("index.html"));
    // Taken once the browser is up, so the memory used to start the engine and load the page is
    // not charged to the fetch.
    const qint64 before = peakResidentKiB();
    const hostsim::ServedResource served = hostsim::fetchResource(id, kPrefix + QStringLiteral("big.bin"));
    const qint64 after = peakResidentKiB();
    EXPECT_EQ(served.length, kSize);
    // 256 MiB in 64 KiB pieces makes 4096 reads, and the smaller size makes 512. Both sizes are
    // exact multiples, so no rounding is needed.
    EXPECT_EQ(served.reads, int(kSize / 65536));
#ifndef VTEST_ASAN
    // Stops here if the peak could not be read, since a difference of two -1 values would pass the
    // next check. The bound is 16 MiB, against the 256 MiB that holding the whole file would add.
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 16 * 1024) << "peak grew by " << (after - before) << " KiB";
#else
    (void)before;
    (void)after;
#endif
}

VTEST_ENGINE_LAYOUTS(LocalPages);

} // namespace
