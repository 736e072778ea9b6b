// What the client handler asks the host: feature bits, product switches,
// the web-debug switch and the engine's lock, and the media-access
// bookkeeping that runs under that lock.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QVector>

#include <mutex>

namespace {

// attach takes over the creator's reference without adding one, so the handler is released when
// the last smart pointer to it goes.
vbase::qz_comptr<VxCefHandlerObject> makeHandler(int mode = 1)
{
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(vtest::newHandler(mode));
    return handler;
}

// Host feature bits x the product switch "AddOriginHeader" -> the handler's
// origin-header switch.
struct OriginCase {
    const char *name;
    // A bit mask, in which the handler looks for the bit of value 8.
    uint64_t features;
    bool addOriginHeader;
    bool originHeader;
};

// The row with both bits gives the mask 0x40008, which a comparison for equality with 8 would
// miss. The row with 0x40000 alone shows that some other nonzero mask is not enough.
const OriginCase kOriginCases[] = {
    {"nothing", 0, false, false},
    {"product_only", 0, true, false},
    {"feature8_only", 8, false, false},
    {"both", 8, true, true},
    {"feature8_among_others", 8 | 0x40000, true, true},
    {"other_feature_with_product", 0x40000, true, false},
};

class OriginHeaderSwitch : public ::testing::TestWithParam<OriginCase> {
protected:
    void TearDown() override
    {
        // The simulated host's settings outlive the test, so they are put back for tests that
        // expect a host without features.
        hostsim::setSupportedFeatures(0);
        hostsim::setProductFeature(QStringLiteral("AddOriginHeader"), false);
    }
};

TEST_P(OriginHeaderSwitch, FollowsFeatureBitAndProductSwitch)
{
    const OriginCase &c = GetParam();
    hostsim::setSupportedFeatures(c.features);
    hostsim::setProductFeature(QStringLiteral("AddOriginHeader"), c.addOriginHeader);

    // The query records keep growing, so their sizes are noted before the handler is made, and
    // mid() later looks only at what was added since.
    const int featuresAsked = hostsim::supportedFeatureQueries().size();
    const int productAsked = hostsim::productFeatureQueries().size();
    auto handler = makeHandler();
    EXPECT_EQ(handler->originHeaderEnabled(), c.originHeader);
    // The host was asked for feature 8 itself; the product only once the
    // host has the feature.
    EXPECT_TRUE(hostsim::supportedFeatureQueries().mid(featuresAsked).contains(8));
    EXPECT_EQ(hostsim::productFeatureQueries().mid(productAsked).contains(QStringLiteral("AddOriginHeader")),
              (c.features & 8) != 0);
}

// Google Test builds the test names from the rows, so the names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, OriginHeaderSwitch, ::testing::ValuesIn(kOriginCases),
                         [](const ::testing::TestParamInfo<OriginCase> &info) { return std::string(info.param.name); });

// Host feature 8 x the domain manager's account URL -> the handler's
// HTTP-cookie switch (on only for an "http:" account server).
struct HttpCookieCase {
    const char *name;
    uint64_t features;
    bool domainMgr;
    const char *accountUrl;
    bool httpCookie;
};

// The https row needs the colon in the comparison, as a test for the prefix http alone would match
// it too. The upper-case row fixes the comparison as case-sensitive, and the last three rows each
// take away one condition.
const HttpCookieCase kHttpCookieCases[] = {
    {"http_account", 8, true, "http://account.example", true},
    {"https_account", 8, true, "https://account.example", false},
    {"upper_case_scheme", 8, true, "HTTP://account.example", false},
    {"no_feature", 0, true, "http://account.example", false},
    {"no_domain_manager", 8, false, "http://account.example", false},
    {"empty_url", 8, true, "", false},
};

class HttpCookieSwitch : public ::testing::TestWithParam<HttpCookieCase> {
protected:
    void TearDown() override
    {
        hostsim::setSupportedFeatures(0);
        hostsim::setDomainMgrPresent(true);
        hostsim::setAccountUrl(QString());
    }
};

TEST_P(HttpCookieSwitch, FollowsFeatureBitAndAccountServer)
{
    const HttpCookieCase &c = GetParam();
    hostsim::setSupportedFeatures(c.features);
    hostsim::setDomainMgrPresent(c.domainMgr);
    hostsim::setAccountUrl(QString::fromLatin1(c.accountUrl));
    auto handler = makeHandler();
    EXPECT_EQ(handler->httpCookieEnabled(), c.httpCookie);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpCookieSwitch, ::testing::ValuesIn(kHttpCookieCases),
                         [](const ::testing::TestParamInfo<HttpCookieCase> &info) { return std::string(info.param.name); });

TEST(HostSwitches, WebDebugSwitchIsTheHosts)
{
    auto handler = makeHandler();
    // One handler is asked after every change, so an answer remembered from its creation would
    // fail. The second true catches a switch that can go off but not on again.
    for (bool on : {true, false, true}) {
        hostsim::setWebDebugEnabled(on);
        EXPECT_EQ(handler->isWebDebugEnabled(), on);
    }
    hostsim::setWebDebugEnabled(false);
}

TEST(HostSwitches, NoEngineServiceNoLock)
{
    // The counter is a running total, so the comparison is made with its earlier value and not
    // with 0.
    const int before = hostsim::createLockCalls();
    auto handler = makeHandler();
    EXPECT_FALSE(handler->hasHostLock());
    EXPECT_EQ(hostsim::createLockCalls(), before);
}

// The engine's answer to a media request, with whether an engine lock was
// held by the answering thread at that moment.
class FakeMediaCallback final : public vtest::CountedFake<IJSApiCefMediaAccessCallback> {
public:
    // The mutex is needed because the answer can come on an engine thread while the test reads on
    // its own. Whether a lock is held concerns the calling thread, so it has to be noted here,
    // during the call.
    void Continue(int32_t allowed) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(allowed);
        m_lockedAnswers.push_back(hostsim::engineLocksHeldHere() > 0);
    }
    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_cancels;
    }
    int cancels() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancels;
    }
    QVector<int32_t> answers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }
    QVector<bool> lockedAnswers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lockedAnswers;
    }

private:
    mutable std::mutex m_mutex;
    QVector<int32_t> m_answers;
    QVector<bool> m_lockedAnswers;
    int m_cancels = 0;
};

// A handler attached to a web view, which hears every parked request.
class MediaAccess : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first: a handler created without the engine service has no lock,
        // and these tests depend on that lock.
        vtest::EngineLayoutTest::SetUp();
        hostsim::resetLockAssertionFailures();
        m_view = vtest::makeWebView();
        m_handler = makeHandler();
        m_handler->SetQtCefProxy(m_view->webViewPrivate()->proxy());
        QObject::connect(m_view.get(), &VxCefWebView::requestMediaAccessPermission,
                         [this](bool isMain, qlonglong frameId, const QString &origin, uint permissions, int id) {
                             m_heard.push_back({isMain, frameId, origin, permissions, id});
                         });
    }
    void TearDown() override
    {
        // The handler is detached and dropped before the view goes, so it is not left tied to a
        // view that is being destroyed. The base fixture ends last, which keeps the engine
        // available until then.
        m_handler->SetQtCefProxy({});
        m_handler.clear();
        m_view.reset();
        EXPECT_EQ(hostsim::lockAssertionFailures(), 0);
        vtest::EngineLayoutTest::TearDown();
    }

    HRESULT request(IJSApiCefFrame *frame, uint32_t permissions, IJSApiCefMediaAccessCallback *callback)
    {
        // Starts as a failure code, so a call that did not run cannot pass for a success.
        HRESULT hr = E_NOTIMPL;
        vtest::runOnEngine(0, [&] {
            hr = m_handler->OnRequestMediaAccessPermission(nullptr, frame, QStringLiteral("https://cam.example"),
                                                           permissions, callback);
        });
        // The widget's signal may still wait in the Qt event queue, and m_heard would be
        // incomplete without this.
        vtest::pumpEvents();
        return hr;
    }
    // The id the widget was told for the last parked request.
    int lastId() const { return m_heard.isEmpty() ? -1 : m_heard.last().at(4).toInt(); }

    std::unique_ptr<VxCefWebView> m_view;
    vbase::qz_comptr<VxCefHandlerObject> m_handler;
    // Each entry holds the five signal arguments in order: main-frame flag, frame id, origin,
    // permissions and request id. lastId reads index 4.
    QVector<QVariantList> m_heard;
};

TEST_P(MediaAccess, HandlerMakesItsLockFromTheEngine)
{
    const int before = hostsim::createLockCalls();
    auto handler = makeHandler();
    EXPECT_TRUE(handler->hasHostLock());
    EXPECT_EQ(hostsim::createLockCalls(), before + 1);
}

TEST_P(MediaAccess, PoliciesDenyGrantOrPark)
{
    auto denied = vtest::makeFake<FakeMediaCallback>();
    // No policy has been chosen yet, and the request is answered at once with Continue(0).
    EXPECT_EQ(request(nullptr, 0x3, denied.get()), S_OK);
    EXPECT_EQ(denied->answers(), QVector<int32_t>{0});
    // Without a callback there is nobody to answer, so the result itself has to report the
    // failure.
    EXPECT_EQ(request(nullptr, 0x3, nullptr), E_FAIL);

    m_handler->enableAutoMediaAccess(true);
    auto granted = vtest::makeFake<FakeMediaCallback>();
    request(nullptr, 0x6, granted.get());
    EXPECT_EQ(granted->answers(), QVector<int32_t>{6});
    EXPECT_TRUE(m_heard.isEmpty());

    // Passing false does not bring back the initial denial: from here on requests are parked and
    // put to the widget.
    m_handler->enableAutoMediaAccess(false);
    auto first = vtest::makeFake<FakeMediaCallback>();
    auto second = vtest::makeFake<FakeMediaCallback>();
    request(nullptr, 0x1, first.get());
    const int firstId = lastId();
    request(nullptr, 0x2, second.get());
    const int secondId = lastId();
    EXPECT_EQ(secondId, firstId + 1);
    EXPECT_TRUE(first->answers().isEmpty());
    EXPECT_EQ(vtest::refCount(first.get()), 2);  // parked with a reference

    EXPECT_FALSE(m_handler->setMediaAccessPermission(secondId + 100, true, 1));
    // The host grants more than asked: only what the page asked goes out.
    EXPECT_TRUE(m_handler->setMediaAccessPermission(firstId, true, 0x5));
    EXPECT_FALSE(m_handler->setMediaAccessPermission(firstId, true, 0x5));
    // An answered id is not given again.
    auto third = vtest::makeFake<FakeMediaCallback>();
    request(nullptr, 0x4, third.get());
    // firstId is no longer in use, yet the next id is secondId + 1: ids come from a running
    // counter and not from the lowest free number.
    EXPECT_EQ(lastId(), secondId + 1);
    EXPECT_TRUE(m_handler->setMediaAccessPermission(lastId(), true, 0x4));
    // With allow false the answer is 0, even though the bits passed along match the request.
    EXPECT_TRUE(m_handler->setMediaAccessPermission(secondId, false, 0x2));

    EXPECT_EQ(first->answers(), QVector<int32_t>{1});
    EXPECT_EQ(second->answers(), QVector<int32_t>{0});
    EXPECT_EQ(third->answers(), QVector<int32_t>{4});
    // The host's answers reach the engine with the lock released.
    EXPECT_EQ(first->lockedAnswers(), QVector<bool>{false});
    EXPECT_EQ(second->lockedAnswers(), QVector<bool>{false});
    EXPECT_EQ(third->lockedAnswers(), QVector<bool>{false});
    // The immediate policies answer outside the bookkeeping.
    EXPECT_EQ(denied->lockedAnswers(), QVector<bool>{false});
    // The reference held for parking is given up with the answer, leaving the test's own.
    EXPECT_EQ(vtest::refCount(first.get()), 1);
    EXPECT_EQ(hostsim::engineLocksHeldHere(), 0);
}

TEST_P(MediaAccess, ParkedRequestReachesTheWidgetAndCloseCancelsIt)
{
    m_handler->enableAutoMediaAccess(false);
    auto frame = vtest::makeFake<vtest::RecordingFrame>(9, false, QStringLiteral("https://cam.example/sub"));
    auto callback = vtest::makeFake<FakeMediaCallback>();
    request(frame.get(), 0x3, callback.get());
    ASSERT_EQ(m_heard.size(), 1);
    // The flag and the id 9 come from the fake frame, while the origin is the one given with the
    // request and not the frame's URL, which ends in /sub.
    EXPECT_EQ(m_heard[0], (QVariantList{false, qlonglong(9), QStringLiteral("https://cam.example"), 3u, lastId()}));

    // The close cancels it, once.
    vtest::runOnEngine(0, [&] { m_handler->OnBeforeClose(nullptr); });
    EXPECT_TRUE(callback->answers().isEmpty());
    EXPECT_EQ(callback->cancels(), 1);
    EXPECT_EQ(vtest::refCount(callback.get()), 1);
    // The close has emptied the bookkeeping, so a late answer finds no entry and must not reach
    // the callback.
    EXPECT_FALSE(m_handler->setMediaAccessPermission(lastId(), true, 3));
    EXPECT_EQ(callback->cancels(), 1);
}

// Supplies the engine layouts as parameters. Without such an instantiation the TEST_P bodies would
// have no values to run with.
VTEST_ENGINE_LAYOUTS(MediaAccess);

} // namespace
