// Handler settings the widget forwards: which wait while the host defers
// calls, which reach the handler at once, and what an unbuilt handler part
// says.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "base/vcomobject.h"
#include "trace/vcefloadurltrace.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "tests/support/private_access.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One forwarded setter: whether it waits while deferral is on, the call itself, and a probe that
// reads the result back from the handler.
struct ForwardCase {
    const char *name;
    bool deferred;
    std::function<void(IVxWebView *)> call;
    std::function<bool(VxCefHandler *)> reached;
};

// Each call sets a value its probe can recognise, such as show command 3 for "tel", looked up
// again through "tel:1". The setExtraString row has nothing to read back: its probe answers true,
// and the row checks only that the call is not stored.
const ForwardCase kForwardCases[] = {
    {"interceptLinkClickedOnMainFrame", true, [](IVxWebView *w) { w->interceptLinkClickedOnMainFrame(true); },
     [](VxCefHandler *h) { return h->interceptingNavigation(); }},
    {"interceptRequest", true, [](IVxWebView *w) { w->interceptRequest(true); },
     [](VxCefHandler *h) { return h->interceptingRequests(); }},
    {"setIgnoreCertificateErrors", true, [](IVxWebView *w) { w->setIgnoreCertificateErrors(true); },
     [](VxCefHandler *h) { return h->ignoringCertificateErrors(); }},
    {"addReliableProtocol", true, [](IVxWebView *w) { w->addReliableProtocol(QStringLiteral("tel")); },
     [](VxCefHandler *h) { return h->IsReliableProtocol(QStringLiteral("tel")); }},
    {"setSchemeShowCommand", false, [](IVxWebView *w) { w->setSchemeShowCommand(QStringLiteral("tel"), 3); },
     [](VxCefHandler *h) { return h->showCommandForUrl(QStringLiteral("tel:1")) == 3; }},
    {"setFocusMode", false, [](IVxWebView *w) { w->setFocusMode(4); },
     [](VxCefHandler *h) { return h->GetFocusMode() == 4; }},
    {"setExtraString", false, [](IVxWebView *w) { w->setExtraString(QStringLiteral("x")); },
     [](VxCefHandler *) { return true; }},
};

class Forwarders : public ::testing::TestWithParam<ForwardCase> {};

// A deferred row must leave the handler untouched and one entry in the list until notify(0) runs
// it. An immediate row must show its effect before that, with an empty list, and keep it through
// the notify.
TEST_P(Forwarders, DeferredOnlyWhereListed)
{
    const ForwardCase &c = GetParam();
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    auto *handler = static_cast<VxCefHandler *>(vtest::Access::handler(view->webViewPrivate()));
    web->setInvokeDelayed(true);
    c.call(web);
    EXPECT_EQ(c.reached(handler), !c.deferred);
    EXPECT_EQ(view->webViewPrivate()->delayedCallCount(), c.deferred ? 1 : 0);
    web->setInvokeDelayed(false);
    web->notify(0);
    EXPECT_TRUE(c.reached(handler));
}

// The row name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique. The prefix makes the suite Rows/Forwarders, apart from the plain tests
// below.
INSTANTIATE_TEST_SUITE_P(Rows, Forwarders, ::testing::ValuesIn(kForwardCases),
                         [](const ::testing::TestParamInfo<ForwardCase> &info) { return std::string(info.param.name); });

// Both calls are kept, not merged, and the later one wins. Replayed the other way round, they
// would leave interception on.
TEST(Forwarders, DeferredCallsReplayInOrder)
{
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    auto *handler = static_cast<VxCefHandler *>(vtest::Access::handler(view->webViewPrivate()));
    web->setInvokeDelayed(true);
    web->interceptRequest(true);
    web->interceptRequest(false);
    web->setInvokeDelayed(false);
    web->notify(0);
    EXPECT_FALSE(handler->interceptingRequests());
}

// A handler whose developer-tools part is not there.
class UnbuiltDevToolsHandler : public VxCefHandler {
public:
    // Only this method is replaced; the rest of the handler stays as it is, which the focus-mode
    // check at the end of the test relies on.
    HRESULT closeDevTools() override { return E_NOTIMPL; }
};

TEST(Forwarders, AnUnbuiltHandlerPartSaysSo)
{
    auto view = vtest::makeWebView();
    // The new object carries one reference owned by the test, and it is initialised before the
    // view gets it.
    auto *unbuilt = vbase::VComObject<UnbuiltDevToolsHandler>::CreateInstance();
    unbuilt->Init(0, false, nullptr, 0);
    view->webViewPrivate()->setHandler(unbuilt);
    static_cast<IClientHandler *>(unbuilt)->Release();  // the web view holds its own
    hostsim::clearLog();
    view->closeDevTools();  // the handler answers E_NOTIMPL
    EXPECT_EQ(hostsim::findLog(QStringLiteral("closeDevTools is not available yet")).size(), 1);
    view->setFocusMode(2);
    // This call goes to the inherited method, so it shows that the log line belongs to the one
    // missing part and not to the whole handler.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("setFocusMode is not available yet")).isEmpty());
}

TEST(Forwarders, PopupPolicyReachesTheProxyAndAppIdTheTrace)
{
    auto view = vtest::makeWebView();
    VxWebViewPopupPolicy policy;
    policy.allowPopups = true;
    policy.askScriptContext = true;
    view->setPopupPolicy(policy);
    const VxWebViewPopupPolicy kept = view->webViewPrivate()->proxy()->popupPolicy();
    // openAsClonedWebView is true although the test did not set it, so the check also covers a
    // field left at its initial value.
    EXPECT_TRUE(kept.allowPopups && kept.openAsClonedWebView && kept.askScriptContext);
    view->setAppId(QStringLiteral("app-1"));
    EXPECT_EQ(view->getAppId(), QStringLiteral("app-1"));
    EXPECT_EQ(view->webViewPrivate()->loadUrlTrace()->ids.appId, QStringLiteral("app-1"));
    // A map without the key "sessionid" is refused, and the return value is how the caller learns
    // of it.
    EXPECT_FALSE(view->setBrowserTraceIds({{QStringLiteral("other"), QStringLiteral("s")}}));
    EXPECT_TRUE(view->setBrowserTraceIds({{QStringLiteral("sessionid"), QStringLiteral("s")}}));
}

} // namespace
