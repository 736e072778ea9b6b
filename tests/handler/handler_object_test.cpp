/*
 * Tests the handler as a COM object: which interfaces a query gives out, that its sub-objects
 * share one reference count, and what state Init and the simple commands leave behind. A test that
 * makes a handler owns its first reference as a raw pointer, and a successful query adds another
 * that must be released too. The handler's end is observed through the hostsim log, where it
 * leaves a line, so tests that look for that line clear the log before they create the handler.
 * CreateInstance alone gives a handler on which Init has still to be called, while newHandler
 * gives one that is ready.
 */
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using vtest::refCount;
using vtest::newHandler;

// Returns the pointer together with the reference that QueryInterface added, which the caller has
// to release. A refusal gives null, after checking that the code was E_NOINTERFACE and that the
// marker in out was cleared.
template <class I>
I *query(IUnknown *from)
{
    void *out = reinterpret_cast<void *>(0x1);
    const HRESULT hr = from->QueryInterface(vbase::uuidOf<I>(), &out);
    if (hr != S_OK) {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        return nullptr;
    }
    // The void pointer already holds the address of the requested sub-object, so casting it back
    // to that same type is exact. A cast to a different base would not adjust the address.
    return static_cast<I *>(out);
}


// The handler inherits IUnknown through several bases, so a direct cast would be ambiguous. Going
// through IJSApiCefClient picks the sub-object whose address serves as the object's identity.
IUnknown *primaryOf(VxCefHandlerObject *h) { return static_cast<IJSApiCefClient *>(h); }

// Every interface id the module knows, with what the handler answers it.
struct IidCase {
    const char *name;
    const IID *iid;
    bool answered;
};

// The answered rows must keep the order of expected[] in AnswersItsListAndNothingElse, which is
// read with a counter that moves on at each answered row. A newly answered interface needs an
// entry at the same position in both.
const IidCase kIidCases[] = {
    {"IUnknown", &vbase::uuidOf<IUnknown>(), true},
    {"IJSApiCefClient", &vbase::uuidOf<IJSApiCefClient>(), true},
    {"IClientHandler", &vbase::uuidOf<IClientHandler>(), true},
    {"IJSApiCefMessageRouterBrowserSideHandler", &vbase::uuidOf<IJSApiCefMessageRouterBrowserSideHandler>(), true},
    {"IJSApiCefPdfPrintCallback", &vbase::uuidOf<IJSApiCefPdfPrintCallback>(), true},
    {"IJSApiCefResourceRequestHandler", &vbase::uuidOf<IJSApiCefResourceRequestHandler>(), true},
    {"IJSApiCefDownloadHandler", &vbase::uuidOf<IJSApiCefDownloadHandler>(), true},
    {"IJSApiCefTask", &vbase::uuidOf<IJSApiCefTask>(), false},
    {"IJSApiCefCompletionCallback", &vbase::uuidOf<IJSApiCefCompletionCallback>(), false},
    {"IJSApiCefCookieVisitor", &vbase::uuidOf<IJSApiCefCookieVisitor>(), false},
    {"IJSApiCefSetCookieCallback", &vbase::uuidOf<IJSApiCefSetCookieCallback>(), false},
    {"IJSApiCefResourceHandler", &vbase::uuidOf<IJSApiCefResourceHandler>(), false},
    {"IJSApiCefSchemeHandlerFactory", &vbase::uuidOf<IJSApiCefSchemeHandlerFactory>(), false},
    {"IJSApiResourceHandlerFactory", &vbase::uuidOf<IJSApiResourceHandlerFactory>(), false},
    {"IJSApiLocalResourceManagerWrapper", &vbase::uuidOf<IJSApiLocalResourceManagerWrapper>(), false},
    {"IJSApiDataResourceHandler", &vbase::uuidOf<IJSApiDataResourceHandler>(), false},
    {"IJSApiFileResourceHandler", &vbase::uuidOf<IJSApiFileResourceHandler>(), false},
    {"IJSApiAsyncResourceHandler", &vbase::uuidOf<IJSApiAsyncResourceHandler>(), false},
    {"IOsrTargetHandler", &vbase::uuidOf<IOsrTargetHandler>(), false},
    {"IJSApiCefBrowserExt", &vbase::uuidOf<IJSApiCefBrowserExt>(), false},
    {"IJSApiCefBrowserHostExt", &vbase::uuidOf<IJSApiCefBrowserHostExt>(), false},
    {"IJSApiCefFrameExt", &vbase::uuidOf<IJSApiCefFrameExt>(), false},
    {"IJSApiCefRequestContextExt", &vbase::uuidOf<IJSApiCefRequestContextExt>(), false},
};

} // namespace

// Each answered id gives its own sub-object; the window-message and load
// handler sub-objects are never handed out, whatever is asked.
TEST(VxCefHandlerQuery, AnswersItsListAndNothingElse)
{
    VxCefHandlerObject *h = newHandler();
    const void *windowMessages = static_cast<IJSAPICefBrowseWindowMessageHandle *>(h);
    // Each static_cast yields the address of that base before it becomes a void pointer. The first
    // two entries are equal, because a query for IUnknown is answered with the IJSApiCefClient
    // address.
    const void *expected[] = {
        primaryOf(h),
        static_cast<IJSApiCefClient *>(h),
        static_cast<IClientHandler *>(h),
        static_cast<IJSApiCefMessageRouterBrowserSideHandler *>(h),
        static_cast<IJSApiCefPdfPrintCallback *>(h),
        static_cast<IJSApiCefResourceRequestHandler *>(h),
        static_cast<IJSApiCefDownloadHandler *>(h),
    };
    int i = 0;
    for (const IidCase &c : kIidCases) {
        SCOPED_TRACE(c.name);
        void *out = reinterpret_cast<void *>(0x1);
        const HRESULT hr = primaryOf(h)->QueryInterface(*c.iid, &out);
        if (c.answered) {
            // Stops the test on a failure, since the lines below release through out.
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(out, expected[i++]);
            EXPECT_NE(out, windowMessages);
            static_cast<IUnknown *>(out)->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(refCount(primaryOf(h)), 1);
    EXPECT_EQ(h->Release(), 0u);
}

// IUnknown asked through any answered sub-object is the primary pointer,
// and every sub-object counts on the same number.
TEST(VxCefHandlerQuery, IUnknownFromEverySubObjectIsPrimaryAndCountIsShared)
{
    VxCefHandlerObject *h = newHandler();
    // The window-message sub-object is included although no query gives it out: it is reached by a
    // cast and must still answer queries and count like the others.
    IUnknown *subObjects[] = {
        static_cast<IJSApiCefClient *>(h),
        static_cast<IClientHandler *>(h),
        static_cast<IJSApiCefMessageRouterBrowserSideHandler *>(h),
        static_cast<IJSApiCefPdfPrintCallback *>(h),
        static_cast<IJSApiCefResourceRequestHandler *>(h),
        static_cast<IJSAPICefBrowseWindowMessageHandle *>(h),
        static_cast<IJSApiCefDownloadHandler *>(h),
    };
    for (IUnknown *sub : subObjects) {
        IUnknown *unk = query<IUnknown>(sub);
        ASSERT_NE(unk, nullptr);
        EXPECT_EQ(unk, primaryOf(h));
        // The creator's reference and the one behind unk make 2. Reading the count through sub and
        // not through the primary pointer is what shows that the counter is shared.
        EXPECT_EQ(refCount(sub), 2);
        unk->Release();
    }
    EXPECT_EQ(refCount(primaryOf(h)), 1);
    h->Release();
}

// A full create-release cycle: references taken through every interface
// are balanced, the handler lives until the last one and dies once.
TEST(VxCefHandlerQuery, ReferenceBalanceOverCreateReleaseCycle)
{
    hostsim::clearLog();
    VxCefHandlerObject *h = newHandler();
    // Copied now because the tag is compared after the handler is gone.
    const QString tag = QString::fromStdWString(h->logTag());

    IClientHandler *commands = query<IClientHandler>(primaryOf(h));
    ASSERT_NE(commands, nullptr);
    IUnknown *viaCommands = query<IUnknown>(commands);
    ASSERT_EQ(viaCommands, primaryOf(h));
    IJSApiCefDownloadHandler *downloads = query<IJSApiCefDownloadHandler>(commands);
    ASSERT_NE(downloads, nullptr);
    IJSApiCefResourceRequestHandler *requests = query<IJSApiCefResourceRequestHandler>(downloads);
    ASSERT_NE(requests, nullptr);
    // One reference from the creation and four from the queries: commands, viaCommands, downloads
    // and requests.
    EXPECT_EQ(refCount(commands), 5);

    // The creator lets go first; the others keep the handler alive.
    EXPECT_EQ(h->Release(), 4u);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("~VxCefHandler")));
    // The remaining releases go through four different interfaces and still count down 3, 2, 1, 0.
    EXPECT_EQ(requests->Release(), 3u);
    EXPECT_EQ(downloads->Release(), 2u);
    EXPECT_EQ(viaCommands->Release(), 1u);
    EXPECT_EQ(commands->Release(), 0u);

    // A second line would mean a second destruction, and a foreign tag the end of some other
    // handler.
    const auto lines = hostsim::findLog(QStringLiteral("~VxCefHandler"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].tag, tag);
}

// The last reference may go on an engine thread.
TEST(VxCefHandlerQuery, LastReleaseOnAnotherThread)
{
    hostsim::clearLog();
    VxCefHandlerObject *h = newHandler();
    IClientHandler *commands = query<IClientHandler>(primaryOf(h));
    h->Release();
    // join returns after the release has run to its end, log line included, so the log can be read
    // straight after it.
    std::thread([commands] { commands->Release(); }).join();
    EXPECT_EQ(hostsim::findLog(QStringLiteral("~VxCefHandler")).size(), 1);
}

TEST(VxCefHandlerInit, TagAndLifecycleLogOrder)
{
    hostsim::clearLog();
    // Made without newHandler to see the state before Init: there is no tag and no creation line
    // yet, so both must come from Init.
    VxCefHandlerObject *h = VxCefHandlerObject::CreateInstance();
    EXPECT_TRUE(h->logTag().empty());
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("new VxCefHandler")));

    h->Init(3, false, nullptr, 0);
    // The tag contains the decimal address of the VxCefHandler base. The cast matters, because the
    // address of the whole object or of another base may differ.
    const QString expectedTag = QStringLiteral("VxCefHandler %1")
                                    .arg(qulonglong(reinterpret_cast<quintptr>(static_cast<VxCefHandler *>(h))));
    EXPECT_EQ(QString::fromStdWString(h->logTag()), expectedTag);
    EXPECT_EQ(h->getMode(), 3);
    h->Release();

    const auto lines = hostsim::logLines();
    // -1 stands for a line that was not found. As created must be at least 0 and destroyed greater
    // than created, a missing destruction line fails as well.
    int created = -1, destroyed = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].message == QLatin1String("new VxCefHandler")) {
            // The creation line already carries the tag, so Init has to set the tag before it
            // logs.
            EXPECT_EQ(lines[i].tag, expectedTag);
            EXPECT_EQ(lines[i].level, hostsim::LogLevel::Info);
            created = i;
        }
        if (lines[i].message == QLatin1String("~VxCefHandler"))
            destroyed = i;
    }
    EXPECT_GE(created, 0);
    EXPECT_GT(destroyed, created);
}

// Without the engine service and without host feature 8 the handler has no
// host lock, no Origin header and no HTTP-cookie switch.
TEST(VxCefHandlerInit, DefaultsWithoutEngineOrHostFeatures)
{
    VxCefHandlerObject *h = newHandler();
    EXPECT_FALSE(h->hasHostLock());
    EXPECT_FALSE(h->originHeaderEnabled());
    EXPECT_FALSE(h->httpCookieEnabled());
    EXPECT_FALSE(h->isClone());
    EXPECT_FALSE(h->isBrowserClosed());
    // Focus mode starts at 1 and not at 0, which is why SimpleStoresAndReads stores 0 to see a
    // change.
    EXPECT_EQ(h->GetFocusMode(), 1);
    EXPECT_FALSE(h->hasDevTools());
    EXPECT_TRUE(h->proxy().isNull());
    EXPECT_TRUE(h->newWindowName().empty());
    h->Release();
}

TEST(VxCefHandlerInit, CloneKeepsParentAndDisposition)
{
    VxCefHandlerObject *parent = newHandler(2);
    VxCefHandlerObject *clone = VxCefHandlerObject::CreateInstance();
    // The arguments are the mode, the clone flag, the parent and the disposition. The mode is
    // passed on explicitly from the parent.
    clone->Init(parent->getMode(), true, parent, 5);
    EXPECT_TRUE(clone->isClone());
    EXPECT_EQ(clone->getMode(), 2);
    EXPECT_EQ(clone->windowOpenDisposition(), 5);
    // The parent has neither proxy nor cookie manager yet: both stay null.
    EXPECT_TRUE(clone->parentProxy().isNull());
    EXPECT_FALSE(clone->cookieManager());
    // Init takes no reference to the parent itself.
    EXPECT_EQ(refCount(primaryOf(parent)), 1);
    clone->Release();
    parent->Release();
}

TEST(VxCefHandlerCommands, SimpleStoresAndReads)
{
    VxCefHandlerObject *h = newHandler();
    IClientHandler *c = static_cast<IClientHandler *>(h);
    EXPECT_EQ(c->SetFocusMode(0), S_OK);
    EXPECT_EQ(c->GetFocusMode(), 0);
    EXPECT_EQ(c->InterceptNavigation(true), S_OK);
    EXPECT_EQ(c->InterceptRequest(true), S_OK);
    EXPECT_EQ(c->InterceptReliableProtocol(true), S_OK);
    // Switching the interception on does not by itself make vx a reliable protocol.
    EXPECT_FALSE(c->IsReliableProtocol(QStringLiteral("vx")));
    EXPECT_EQ(c->SetSchemeShowCommand(QStringLiteral("vx"), 3), S_OK);
    EXPECT_EQ(c->clearLocalResources(), S_OK);
    EXPECT_EQ(c->markBrowserDestroying(), S_OK);

    // No browser: the out pointer stays as it was.
    IJSApiCefBrowser *out = reinterpret_cast<IJSApiCefBrowser *>(0x1);
    // S_OK does not mean that a browser was returned. A caller has to null its pointer beforehand
    // to recognise the case without one.
    EXPECT_EQ(c->GetBrowser(&out), S_OK);
    EXPECT_EQ(out, reinterpret_cast<IJSApiCefBrowser *>(0x1));
    EXPECT_EQ(c->ReleaseBrowser(), S_OK);
    h->Release();
}

// In windowed mode the four geometry questions answer "not provided".
TEST(VxCefHandlerGeometry, WindowedAnswersFalse)
{
    VxCefHandlerObject *h = newHandler();
    IJSApiCefClient *client = h;
    // The flags start true so that each false must be written by its call. The refusal lies in the
    // flag alone: the result is still S_OK, and x and y keep 7 and 8.
    bool r1 = true, r2 = true, r3 = true, r4 = true;
    int32_t x = 7, y = 8;
    EXPECT_EQ(client->GetViewRect(nullptr, nullptr, &r1), S_OK);
    EXPECT_EQ(client->GetRootScreenRect(nullptr, nullptr, &r2), S_OK);
    EXPECT_EQ(client->GetScreenPoint(nullptr, 1, 2, &x, &y, &r3), S_OK);
    EXPECT_EQ(client->GetScreenInfo(nullptr, nullptr, &r4), S_OK);
    EXPECT_FALSE(r1);
    EXPECT_FALSE(r2);
    EXPECT_FALSE(r3);
    EXPECT_FALSE(r4);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    h->Release();
}

TEST(VxCefHandlerSettings, OsrFrameRateDefaultsTo15)
{
    // The setting is read once per process, so this holds only if the first read in the process
    // did not find another osr_rate.
    EXPECT_EQ(VxCefHandler::osrFrameRate(), 15);
}
