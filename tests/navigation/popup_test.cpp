// Pop-ups through window.open: named clones go only to a container that
// waits for exactly that name, everything else follows the pop-up policy,
// and a clone nobody adopts is closed.
#include "handler/vxcefhandler.h"
#include "hostapi/host_widgets.h"
#include "hostapi/ivxwebview.h"
#include "hostapi/vrt.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_container.h"
#include "hostsim/testing_widgets.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <cmath>
#include <limits>

namespace {

const QString kStart = QStringLiteral("https://popup.test/start");
const QString kTarget = QStringLiteral("https://popup.test/child");
const QString kName = QStringLiteral("zaduzid_vxwebviewcontainer_clone_7_12_1");

// An opener with its browser; Base starts and stops the engine.
template <class Base>
class PopupFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        opener = vtest::makeWebView(nullptr, &own);
        opener->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return opener->isBrowserCreated(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        openerId = hostsim::createdBrowsers().constLast().identifier;
        hostsim::clearPageActionRecords();
    }
    void TearDown() override
    {
        hostsim::setClonedContainer(waitingName, nullptr);
        adopter.reset();
        opener.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        Base::TearDown();
    }
    void prepareWaitingContainer(const QString &name = kName)
    {
        adopter = vtest::makeWebView(nullptr, &waiting);
        waiting.setWebView(adopter.get());
        adopter->setInvokeDelayed(true);
        hostsim::setClonedContainer(name, &waiting);
        waitingName = name;
    }
    hostsim::PageActionRecord windowOpen(const QString &name, int disposition = 5)
    {
        const int before = hostsim::pageActionRecords().size();
        hostsim::pageAction(openerId, hostsim::PageAction::WindowOpen, kTarget, name, disposition);
        EXPECT_TRUE(vtest::waitUntil([&] { return hostsim::pageActionRecords().size() > before; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_TRUE(hostsim::waitEngineIdle());
        return hostsim::pageActionRecords().constLast();
    }

    VxCefWebViewContainer own;
    VxCefWebViewContainer waiting;
    std::unique_ptr<VxCefWebView> opener;
    std::unique_ptr<VxCefWebView> adopter;
    QString waitingName = kName;
    int openerId = 0;
};

class Popups : public PopupFixture<vtest::EngineLayoutTest> {};

TEST_P(Popups, ANamedCloneIsAdoptedByTheContainerThatWaits)
{
    prepareWaitingContainer();
    int popupSignals = 0;
    QObject::connect(opener.get(), &VxCefWebView::popupWindow, [&](const QString &, qlonglong, int) { ++popupSignals; });
    const hostsim::PageActionRecord r = windowOpen(kName);
    EXPECT_FALSE(r.cancelled);
    ASSERT_NE(r.popupBrowserId, 0);
    EXPECT_EQ(r.popupWindowInfo.style, JSApiWindowInfo::kChildStyle);
    EXPECT_EQ(r.popupWindowInfo.exStyle & 0x08000000u, 0x08000000u);
    EXPECT_EQ(r.popupWindowInfo.width, 1);
    ASSERT_TRUE(vtest::waitUntil([&] { return adopter->isBrowserCreated(); }));
    auto *clone = static_cast<VxCefHandler *>(vtest::Access::handler(adopter->webViewPrivate()));
    EXPECT_TRUE(clone->isClone());
    EXPECT_EQ(QString::fromStdWString(clone->newWindowName()), kName);
    EXPECT_EQ(clone->GetFocusMode(), 1);
    EXPECT_FALSE(vtest::Access::invokeDelayed(adopter->webViewPrivate()));
    EXPECT_EQ(popupSignals, 1);
    EXPECT_EQ(hostsim::liveBrowsers(), 2);
}

// The page picks the name: without a container waiting for it the policy
// decides, and the default policy refuses.
TEST_P(Popups, ANamedCloneNobodyWaitsForFollowsThePolicy)
{
    const hostsim::PageActionRecord refused = windowOpen(kName);
    EXPECT_TRUE(refused.cancelled);
    EXPECT_EQ(refused.popupBrowserId, 0);
    EXPECT_EQ(hostsim::liveBrowsers(), 1);

    // Allowed pop-ups become unnamed clones; with no factory to adopt them
    // they are closed, not left hidden.
    VxWebViewPopupPolicy policy;
    policy.allowPopups = true;
    opener->setPopupPolicy(policy);
    hostsim::clearLog();
    const hostsim::PageActionRecord cloned = windowOpen(kName, 3);
    EXPECT_FALSE(cloned.cancelled);
    EXPECT_NE(cloned.popupBrowserId, 0);
    EXPECT_EQ(cloned.popupWindowInfo.exStyle & 0x08000000u, 0u);  // disposition 3
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 1; }));
    EXPECT_EQ(hostsim::findLog(QStringLiteral("not adopted (no container factory): closed")).size(), 1);
}

TEST_P(Popups, ASecondCloneForOneContainerIsClosed)
{
    prepareWaitingContainer();
    const hostsim::PageActionRecord first = windowOpen(kName);
    ASSERT_NE(first.popupBrowserId, 0);
    ASSERT_TRUE(vtest::waitUntil([&] { return adopter->isBrowserCreated(); }));
    IClientHandler *adopted = vtest::Access::handler(adopter->webViewPrivate());

    // Asked again, the container is taken: the policy refuses.
    EXPECT_TRUE(windowOpen(kName).cancelled);

    // Two clones made before either arrived: the container adopts one, the
    // other is closed.
    VxCefHandlerObject *late = VxCefHandlerObject::CreateInstance();
    late->Init(1, true, nullptr, 5);
    hostsim::clearLog();
    opener->webViewPrivate()->OnNewBrowserWindowCreated(late, kName);
    EXPECT_EQ(vtest::Access::handler(adopter->webViewPrivate()), adopted);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("not adopted (no free container waits for it)")).size(), 1);
    static_cast<IClientHandler *>(late)->Release();
    EXPECT_EQ(hostsim::liveBrowsers(), 2);
}

TEST_P(Popups, PolicyFlagsInOrder)
{
    opener->addReliableProtocol(QStringLiteral("tel"));
    VxWebViewPopupPolicy policy;
    policy.allowPopups = true;
    policy.openAsClonedWebView = false;
    opener->setPopupPolicy(policy);
    int reports = 0;
    QObject::connect(opener.get(), &VxCefWebView::popupWindow, [&](const QString &, qlonglong, int) { ++reports; });
    // Reported, not opened.
    EXPECT_TRUE(windowOpen(QStringLiteral("other")).cancelled);
    EXPECT_EQ(reports, 1);
    // The script context of the browser refuses.
    policy.openAsClonedWebView = true;
    policy.askScriptContext = true;
    opener->setPopupPolicy(policy);
    hostsim::addBrowserContext(openerId, false);
    hostsim::setPopupAllowed(openerId, false);
    EXPECT_TRUE(windowOpen(QStringLiteral("other")).cancelled);
    hostsim::setPopupAllowed(openerId, true);
    hostsim::setBrowserContext(openerId, nullptr);
    EXPECT_EQ(reports, 1);
}

VTEST_ENGINE_LAYOUTS(Popups);

// Target frame names, with a container waiting for exactly that name: only
// the prefix in its own letter case at the start makes a named clone; its
// focus mode is the third "_"-separated part that holds a digit, whatever
// the name's length.
struct CloneNameCase {
    const char *name;
    QString frameName;
    bool namedClone;
    int focusMode;      // of the clone; 1 is the default
    QString focusLog;   // the focus line logged, empty for none
};
const QString kPrefix = QStringLiteral("zaduzid_vxwebviewcontainer_clone");
const CloneNameCase kCloneNameCases[] = {
    {"prefixAlone", kPrefix, true, 1, QString()},
    {"thirdDigitPart", kPrefix + QStringLiteral("_7_12_3"), true, 3, QStringLiteral("3")},
    {"twoDigitParts", kPrefix + QStringLiteral("_7_x_12"), true, 1, QString()},
    {"unparsableThird", kPrefix + QStringLiteral("_7_12_3x"), true, 1, QStringLiteral("0")},
    {"onlyAsciiDigitsCount", kPrefix + QStringLiteral("_7_12_") + QChar(0x0663) + QStringLiteral("_2"), true, 2,
     QStringLiteral("2")},
    {"longName", kPrefix + QStringLiteral("_") + QString(300, QLatin1Char('a')) + QStringLiteral("_7_12_2"), true, 2,
     QStringLiteral("2")},
    {"upperCasePrefix", kPrefix.toUpper() + QStringLiteral("_7_12_3"), false, 0, QString()},
    {"oneLetterOtherCase", QStringLiteral("Zaduzid_vxwebviewcontainer_clone_7_12_3"), false, 0, QString()},
    {"prefixLater", QStringLiteral("x_") + kPrefix + QStringLiteral("_7_12_3"), false, 0, QString()},
};

class CloneNames : public PopupFixture<vtest::EngineLayoutTableTest<CloneNameCase>> {};

TEST_P(CloneNames, OnlyTheExactPrefixMakesANamedCloneAndItsThirdDigitPartTheFocusMode)
{
    const CloneNameCase &c = tableCase();
    prepareWaitingContainer(c.frameName);
    hostsim::clearLog();
    const hostsim::PageActionRecord r = windowOpen(c.frameName);
    QStringList focusLines;
    for (const hostsim::LogLine &line : hostsim::findLog(QStringLiteral("clone webview set focus policy")))
        focusLines << line.message;
    if (!c.namedClone) {
        // The default policy refuses what is not a named clone.
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.popupBrowserId, 0);
        EXPECT_TRUE(focusLines.isEmpty());
        EXPECT_EQ(hostsim::liveBrowsers(), 1);
        return;
    }
    EXPECT_FALSE(r.cancelled);
    ASSERT_NE(r.popupBrowserId, 0);
    ASSERT_TRUE(vtest::waitUntil([&] { return adopter->isBrowserCreated(); }));
    auto *clone = static_cast<VxCefHandler *>(vtest::Access::handler(adopter->webViewPrivate()));
    EXPECT_EQ(QString::fromStdWString(clone->newWindowName()), c.frameName);
    EXPECT_EQ(clone->GetFocusMode(), c.focusMode);
    if (c.focusLog.isEmpty()) {
        EXPECT_TRUE(focusLines.isEmpty()) << focusLines.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(focusLines.size(), 1);
        EXPECT_EQ(focusLines[0], QStringLiteral("clone webview set focus policy: ") + c.focusLog);
    }
}

VTEST_ENGINE_LAYOUTS_TABLE(CloneNames, kCloneNameCases);

// The clone's window is a square of the host's display scale rounded up;
// a scale that is not a positive finite number counts as 1. The scale is
// read once per process, so every row runs in its own.
struct PopupScaleCase {
    const char *name;
    double dpi;
    int side;
};
const PopupScaleCase kPopupScaleCases[] = {
    {"one", 1.0, 1},
    {"oneAndAHalf", 1.5, 2},
    {"notANumber", std::numeric_limits<double>::quiet_NaN(), 1},
    {"infinite", std::numeric_limits<double>::infinity(), 1},
    {"zero", 0.0, 1},
    {"negative", -2.0, 1},
};

class PopupScale : public PopupFixture<vtest::EngineLayoutTableTest<PopupScaleCase>> {
protected:
    void SetUp() override
    {
        hostsim::setDpiScale(tableCase().dpi);
        PopupFixture::SetUp();
    }
    void TearDown() override
    {
        PopupFixture::TearDown();
        hostsim::setDpiScale(1.0);
    }
};

TEST_P(PopupScale, TheCloneWindowIsASquareOfTheScaleRoundedUp)
{
    const PopupScaleCase &c = tableCase();
    const double dpi = vrt::dpiScaled(1.0);
    ASSERT_TRUE(dpi == c.dpi || (std::isnan(dpi) && std::isnan(c.dpi)));
    prepareWaitingContainer();
    const hostsim::PageActionRecord r = windowOpen(kName);
    ASSERT_NE(r.popupBrowserId, 0);
    EXPECT_EQ(r.popupWindowInfo.x, 0);
    EXPECT_EQ(r.popupWindowInfo.y, 0);
    EXPECT_EQ(r.popupWindowInfo.width, c.side);
    EXPECT_EQ(r.popupWindowInfo.height, c.side);
    ASSERT_TRUE(vtest::waitUntil([&] { return adopter->isBrowserCreated(); }));
}

VTEST_ENGINE_LAYOUTS_TABLE(PopupScale, kPopupScaleCases);

} // namespace
