// The local resource manager wrapper: what the host's manager hears, file
// before data, removal, the "qrc:" reader, and adds racing the hand-over.
#include "resources/vceflocalresourcemanagerwrapper.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"

#include "hostsim/testing.h"
#include "hostsim/testing_host.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using Wrapper = vbase::VJCQZ_RefCountWarp<VCefLocalResourceManagerWrapper>;

// Stands in for the host's manager and writes down what the wrapper tells it, one string per call
// and in order of arrival. It lives as a member of the fixture, so its reference count is only
// counted and never deletes it. The lists are guarded because the hand-over test calls in from two
// threads.
class TestManager final : public IJSApiLocalResourceManager {
public:
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    // Recorded as "factory:set" for a real factory and as "factory:" for a null one, so the two
    // can be told apart in the list of calls.
    HRESULT SetResourceHandlerFactory(IJSApiResourceHandlerFactory *f) override { note(QStringLiteral("factory"), {f ? QStringLiteral("set") : QString()}); return S_OK; }
    HRESULT AddFileMappings(const JSApiFileMappingList &list) override
    {
        // Keeps the prefixes and drops the folders, so the tests compare prefixes only.
        QStringList prefixes;
        for (const auto &m : list)
            prefixes << m.first;
        note(QStringLiteral("files"), prefixes);
        return S_OK;
    }
    HRESULT RemoveFileMappings(const QStringList &p) override { note(QStringLiteral("remove"), p); return S_OK; }
    HRESULT SetDataPrefixes(const QStringList &p) override { note(QStringLiteral("data"), p); return S_OK; }

    QStringList calls() { return copyOf(m_calls); }
    // Every prefix the manager was told of, files and data.
    QStringList told() { return copyOf(m_told); }
    std::atomic<int> refs{1};

private:
    // A list of the reader's own: one sharing its array with ours would be
    // appended to in place by the adding thread once the reader let go.
    QStringList copyOf(const QStringList &list)
    {
        std::lock_guard<std::mutex> l(m);
        QStringList copy = list;
        copy.detach();
        return copy;
    }
    void note(const QString &op, const QStringList &args)
    {
        std::lock_guard<std::mutex> l(m);
        m_calls << op + QLatin1Char(':') + args.join(QLatin1Char(','));
        // Removals are not taken out again: this list is a record of everything announced, not of
        // what is mapped at the moment.
        if (op == QLatin1String("files") || op == QLatin1String("data"))
            m_told << args;
    }
    std::mutex m;
    QStringList m_calls;
    QStringList m_told;
};

VCefResourceProvider constantProvider(const QByteArray &bytes)
{
    // The bytes are captured by value, so the provider stays usable after the caller's argument is
    // gone. It finishes within the call and leaves nothing pending.
    return [bytes](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        cb->finish({{QStringLiteral("resourceData"), bytes}});
        return true;
    };
}

// Drives the wrapper directly, without a view or a browser. The wrapper is released in TearDown
// while m_manager, a member, still exists, so the reference it may hold on the manager is given
// back to a live object.
class ManagerWrapper : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        m_wrapper = new Wrapper();
    }
    void TearDown() override
    {
        m_wrapper->Release();
        vtest::EngineLayoutTest::TearDown();
    }
    // Which kind of handler the composite finds: "file", "data" or "".
    QString found(const QString &url)
    {
        // The kind is not asked of the handler but read from the calls it caused: the record is
        // cleared, the wrapper is asked for a handler, and the first file or data call found
        // afterwards decides. The handler can be released before the look, as the record does not
        // depend on it.
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(url);
        IJSApiCefResourceHandler *engine = nullptr;
        hostsim::clearLumJsCoreCalls();
        m_wrapper->GetResourceHandler(nullptr, nullptr, r.get(), &engine);
        if (engine)
            engine->Release();
        for (const hostsim::HostCall &call : hostsim::lumJsCoreCalls()) {
            if (call.op == QLatin1String("HandleFileResource"))
                return QStringLiteral("file");
            if (call.op == QLatin1String("HandleDataResource"))
                return QStringLiteral("data");
        }
        return QString();
    }
    Wrapper *m_wrapper = nullptr;
    TestManager m_manager;
};

TEST_P(ManagerWrapper, MappingsBeforeTheManagerArriveInOneCallEachLaterOnesOnePerAdd)
{
    // Added while there is no manager yet, so nothing can be announced. The hand-over then has to
    // bring the factory first, both file prefixes in a single call, and the data prefixes last.
    m_wrapper->addFileMappings({{QStringLiteral("app://a/"), QStringLiteral("/a")},
                                {QStringLiteral("app://b/"), QStringLiteral("/b")}},
                               0);
    m_wrapper->addDataProviders({{QStringLiteral("data://x/"), constantProvider("x")}});
    m_wrapper->SetResourceManager(&m_manager);
    EXPECT_EQ(m_manager.calls(), (QStringList{QStringLiteral("factory:set"), QStringLiteral("files:app://a/,app://b/"),
                                              QStringLiteral("data:data://x/")}));
    // An empty add is still passed on and shows up as a bare "files:".
    m_wrapper->addFileMappings({}, 0);
    m_wrapper->addFileMappings({{QStringLiteral("app://c/"), QStringLiteral("/c")}}, 0);
    m_wrapper->removeFileMappings({QStringLiteral("app://a/")});
    // Skips the three calls of the hand-over and compares what came after them, one call for each
    // later add or removal.
    EXPECT_EQ(m_manager.calls().mid(3), (QStringList{QStringLiteral("files:"), QStringLiteral("files:app://c/"),
                                                     QStringLiteral("remove:app://a/")}));
    // The count starts at 1 for the fixture's own object, so 2 means the wrapper took exactly one
    // reference.
    EXPECT_EQ(m_manager.refs.load(), 2);  // the wrapper keeps one
}

TEST_P(ManagerWrapper, EmptyPrefixOrFolderIsRefusedAndLogged)
{
    hostsim::clearLog();
    // False means that at least one entry was refused, not that nothing was added: the third
    // mapping is good and must be kept. With the provider refused below, three entries are turned
    // away and three lines are logged.
    EXPECT_FALSE(m_wrapper->addFileMappings({{QString(), QStringLiteral("/a")},
                                             {QStringLiteral("app://a/"), QString()},
                                             {QStringLiteral("app://ok/"), QStringLiteral("/ok")}},
                                            0));
    EXPECT_EQ(m_wrapper->fileMappings().size(), 1);
    EXPECT_FALSE(m_wrapper->addDataProviders({{QString(), constantProvider("x")}}));
    EXPECT_TRUE(m_wrapper->dataProviders().isEmpty());
    EXPECT_EQ(hostsim::findLog(QStringLiteral("refused: empty prefix")).size(), 3);
}

TEST_P(ManagerWrapper, FileBeforeDataAndAMissingFileFallsThrough)
{
    QTemporaryDir site;
    vrestest::writeFile(site.filePath(QStringLiteral("here.txt")), "file");
    // The provider is registered before the folder, so the file winning for here.txt cannot be a
    // matter of which came first.
    m_wrapper->addDataProviders({{QStringLiteral("app://res/"), constantProvider("data")}});
    m_wrapper->addFileMappings({{QStringLiteral("app://res/"), site.path()}}, 0);
    EXPECT_EQ(found(QStringLiteral("app://res/here.txt")), QStringLiteral("file"));
    EXPECT_EQ(found(QStringLiteral("app://res/missing.txt")), QStringLiteral("data"));
    EXPECT_EQ(found(QStringLiteral("other://x")), QString());
    // Removal is exact and takes repeats.
    m_wrapper->addFileMappings({{QStringLiteral("app://res/"), site.path()}}, 0);
    // The same mapping now stands twice. A prefix that differs only in case removes neither, so
    // the size stays 2; the exact prefix then removes both at once.
    m_wrapper->removeFileMappings({QStringLiteral("APP://res/")});
    EXPECT_EQ(m_wrapper->fileMappings().size(), 2);
    m_wrapper->removeFileMappings({QStringLiteral("app://res/")});
    EXPECT_TRUE(m_wrapper->fileMappings().isEmpty());
    EXPECT_EQ(found(QStringLiteral("app://res/here.txt")), QStringLiteral("data"));
}

TEST_P(ManagerWrapper, TheQrcReaderIsOneFallbackToldOnce)
{
    m_wrapper->SetResourceManager(&m_manager);
    // Both the host's provider and the fallback are found as "data", so this counter is what tells
    // them apart: it stays 0 for the host's own URL and goes to 1 for the other.
    int reads = 0;
    const VCefResourceProvider reader = [&](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        ++reads;
        cb->finish({});
        return true;
    };
    // Ten thousand calls must add up to one announcement. The fallback also stays out of
    // dataProviders(), which lists what the host itself registered.
    for (int i = 0; i < 10000; ++i)
        m_wrapper->ensureQrcFallback(reader);
    EXPECT_TRUE(m_wrapper->dataProviders().isEmpty());
    EXPECT_EQ(m_manager.calls().filter(QStringLiteral("data:qrc:")).size(), 1);
    // A provider of the host for the same URL goes first.
    m_wrapper->addDataProviders({{QStringLiteral("qrc:/own/"), constantProvider("own")}});
    EXPECT_EQ(found(QStringLiteral("qrc:/own/a.html")), QStringLiteral("data"));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(found(QStringLiteral("qrc:/other.html")), QStringLiteral("data"));
    EXPECT_EQ(reads, 1);
}

TEST_P(ManagerWrapper, AddsRacingTheHandOverReachTheManager)
{
    constexpr int kAdds = 200;
    // An add may fall before, during or after the hand-over. Before it, the prefix has to travel
    // with the hand-over's list; after it, in a call of its own; and none may slip between the
    // two.
    std::thread adder([&] {
        for (int i = 0; i < kAdds; ++i)
            m_wrapper->addFileMappings({{QStringLiteral("app://m%1/").arg(i), QStringLiteral("/m")}}, 0);
    });
    std::thread host([&] { m_wrapper->SetResourceManager(&m_manager); });
    adder.join();
    host.join();
    // Read after both threads have ended. The grouping into calls differs from run to run, so the
    // test looks for each of the 200 prefixes in the flat list instead of comparing calls.
    const QStringList told = m_manager.told();
    for (int i = 0; i < kAdds; ++i)
        ASSERT_TRUE(told.contains(QStringLiteral("app://m%1/").arg(i))) << i;
}

VTEST_ENGINE_LAYOUTS(ManagerWrapper);

} // namespace
