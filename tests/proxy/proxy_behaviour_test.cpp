// What the proxy does with and without its web-view private.

#include "browserhost/vxqtcefproxy.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "hostapi/webview_container_factory.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaType>
#include <QObject>

#include <cstdlib>
#include <memory>
#include <thread>

#include <QPointer>
#include <QThread>

namespace {

using vtest::CallLog;
using vtest::newBrowser;

// The calls these tests watch, as "object.Method(detail)".
QStringList watched(CallLog &log)
{
    // The last entry is a prefix, not a full name: callback.Cancel is expected to come through it.
    return log.ops({QStringLiteral("frame.ExecuteJavaScript"), QStringLiteral("host.CloseBrowser"),
                    QStringLiteral("host.NotifyMoveOrResizeStarted"), QStringLiteral("browser.ext.SetApiIntegrity"),
                    QStringLiteral("callback.")});
}

// Notes at each close whether the browser's window was parked then.
void noteParkedOnClose(vtest::RecordingBrowser *browser, QStringList *closes)
{
    vtest::RecordingBrowserHost *host = browser->host();
    // The lambda keeps plain pointers, so the list has to outlive the browser's last call. The
    // window is read during the close, before later steps can change it; 0 stands both for a host
    // without a window and for a window that isn't message-only.
    host->onCall = [host, closes](const vtest::RecordedCall &c) {
        if (c.op == QLatin1String("CloseBrowser"))
            closes->append(QStringLiteral("%1 parked=%2")
                               .arg(c.detail)
                               .arg(host->window && win32model::window(host->window).messageOnly));
    };
}



// Queues a slot by index with default-constructed arguments; false when an
// argument type cannot travel queued (references, unregistered names).
bool queueWithDefaults(QObject *target, const QMetaMethod &m)
{
    const QList<QByteArray> names = m.parameterTypes();
    QVector<int> types;
    for (const QByteArray &name : names) {
        // Names are resolved at run time. A type such as bool& is refused even though bool is
        // known, because a queued call carries copies and has nothing to write back to. All names
        // are checked before any memory is taken, so this early return leaves nothing to free.
        const int id = QMetaType::type(name);
        if (id == QMetaType::UnknownType || name.endsWith('&'))
            return false;
        types << id;
    }
    // Each argument is built in raw memory of its type's size; zeroing first makes an int arrive
    // as 0 and a pointer as null instead of leftover bytes.
    QVector<void *> values;
    // Zeroed, then default-constructed: construct leaves plain values as
    // they are.
    for (int id : types)
        values << QMetaType::construct(id, std::calloc(1, size_t(QMetaType::sizeOf(id)) + 16), nullptr);
    // Nine places match the longest slot, the OnResourceLoadComplete overload with nine
    // parameters; a longer slot needs a larger array and a longer invoke call. Places left empty
    // mark the end of the arguments.
    QGenericArgument args[9];
    for (int i = 0; i < types.size(); ++i)
        args[i] = QGenericArgument(names.at(i).constData(), values[i]);
    // A queued invoke copies the arguments into its event, so the originals can be destroyed right
    // after it, before the slot has run.
    const bool ok = m.invoke(target, Qt::QueuedConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                             args[6], args[7], args[8]);
    for (int i = 0; i < types.size(); ++i)
    {
        // Pairs with construct and calloc above: the destructor runs first, then the memory goes
        // back to free. QMetaType::destroy would not fit, since it also frees the memory in its
        // own way.
        QMetaType::destruct(types[i], values[i]);
        std::free(values[i]);
    }
    return ok;
}

// Keeps the proxy alive past its view, queues each slot that can be queued, and checks that none
// of them reaches a private operation.
TEST(ProxyGone, QueuedNotificationsAfterTheWidgetIsGoneReachNothing)
{
    // Has to come before the loop: queueWithDefaults looks types up by name and skips a slot whose
    // types aren't registered.
    vtest::registerModuleTypes();
    vtest::registerTypesTheModuleLeavesOut();
    auto view = vtest::makeWebView();
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    view.reset();
    ASSERT_FALSE(vxProxyHasPrivate(proxy));
    // Cleared after the view is gone, so entries from building it and tearing it down don't count.
    hostsim::clearLog();
    hostsim::clearLumJsCoreCalls();

    const QMetaObject *mo = proxy->metaObject();
    int queued = 0;
    // Starting at methodOffset leaves out the inherited QObject slots, among them deleteLater,
    // which would delete the proxy under its shared pointer.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        queued += queueWithDefaults(proxy.data(), mo->method(i)) ? 1 : 0;
    }
    // A floor that shows the loop did real work. Of the 75 slots five take a reference and can't
    // be queued, so at most 70 are possible.
    EXPECT_GE(queued, 55);
    // The slots run only here; checks placed earlier would pass without testing anything.
    vtest::pumpEvents();

    // No forwarding slot reached a private operation.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("is not available yet")).isEmpty());
    // The script query (slot 5) still went to the script core.
    bool queried = false;
    for (const hostsim::HostCall &c : hostsim::lumJsCoreCalls())
        queried |= c.op.contains(QLatin1String("HandleJSQuery"));
    EXPECT_TRUE(queried);
}

// Covers the calls that must still act when there is no private, because they hold a request,
// carry a reference or own a window. The numbers in the comments are slot indexes, counted from 0.
TEST(ProxyGone, ExceptionsOfTheGoneColumn)
{
    vtest::registerModuleTypes();
    vtest::registerTypesTheModuleLeavesOut();
    CallLog log;
    auto proxy = VxQtCefProxy::create();

    // 16: the held request is cancelled.
    auto *callback = new vtest::RecordingRequestCallback;
    callback->setLog(&log);
    proxy->OnBeforeResourceLoad(nullptr, nullptr, nullptr, CefRequestCallBackRefPtr(callback));
    callback->Release();
    // Exactly one Cancel and no Continue: the request is neither left waiting nor let through.
    EXPECT_EQ(watched(log), QStringList{QStringLiteral("callback.Cancel")});

    // 11 and 19: the carried reference is released.
    auto *b = newBrowser(&log);
    // The queue copies just the pointer, not a count, so the sender adds a reference that the slot
    // has to release.
    b->AddRef();
    ASSERT_TRUE(QMetaObject::invokeMethod(proxy.data(), "OnLoadFinished", Qt::QueuedConnection,
                                          Q_ARG(JSApiCefBrowserPtr, b), Q_ARG(bool, true), Q_ARG(qint64, 1),
                                          Q_ARG(QString, QString()), Q_ARG(int, 200)));
    b->AddRef();
    ASSERT_TRUE(QMetaObject::invokeMethod(proxy.data(), "OnAddressChange", Qt::QueuedConnection,
                                          Q_ARG(JSApiCefBrowserPtr, b), Q_ARG(QString, QString())));
    vtest::pumpEvents();
    // One reference from newBrowser plus two added makes 3; each of the two slots releases one,
    // which leaves the test's own.
    EXPECT_EQ(b->refs(), 1);
    EXPECT_FALSE(proxy->browser());

    // 6: a browser the proxy still holds is closed with force and the
    // container destroyed; the browser just created is closed as well.
    HWND container = vtest::engineWindow(nullptr, 0);
    auto *held = newBrowser(&log);
    QStringList closes;
    noteParkedOnClose(held, &closes);
    proxy->SetBrowser(held);
    proxy->SetCefParentWindow(container);
    auto *created = newBrowser(&log);
    noteParkedOnClose(created, &closes);
    // Drops whatever the setup logged, so the comparison below sees only what OnBrowserCreated
    // causes.
    log.clear();
    proxy->OnBrowserCreated(qz_stdptr<IJSApiCefBrowser>(created));
    // One close for the held browser and one for the new one, both forced. The texts are equal, so
    // this does not tell which came first.
    EXPECT_EQ(watched(log), (QStringList{QStringLiteral("host.CloseBrowser(1)"), QStringLiteral("host.CloseBrowser(1)")}));
    EXPECT_EQ(closes, (QStringList{QStringLiteral("1 parked=0"), QStringLiteral("1 parked=0")}));
    EXPECT_FALSE(IsWindow(container));
    // The stored handle is cleared along with the window, so no later step can use a destroyed
    // one.
    EXPECT_EQ(proxy->cefParentWindow(), nullptr);
    proxy->SetBrowser(nullptr);
    held->Release();
    // The proxy did not keep the new browser: only the test's reference is left.
    EXPECT_EQ(created->refs(), 1);
    created->Release();
    b->Release();
}

TEST(ProxyGone, AnswersWithoutAPrivate)
{
    auto proxy = VxQtCefProxy::create();
    EXPECT_FALSE(proxy->OnContextMenuCommand(nullptr, 1, 0));
    EXPECT_FALSE(proxy->isActiveWindow());
    EXPECT_FALSE(proxy->isWebviewVisible());
    EXPECT_TRUE(proxy->getTraceId().isEmpty());
    EXPECT_TRUE(proxy->getAppId().isEmpty());
    // The start values differ from empty and false, so a call that overwrote them with defaults
    // would be noticed.
    QString name = QStringLiteral("kept");
    bool off = true, create = true;
    proxy->getBrowserWindowInfo(&name, &off, &create);
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_TRUE(off);
    EXPECT_TRUE(create);
    bool flag = true;
    proxy->OnBeforeBrowser(flag, QStringLiteral("https://a.example/"));
    EXPECT_TRUE(flag);
    QMap<QString, QString> headers{{QStringLiteral("k"), QStringLiteral("v")}};
    proxy->OnGetCustomHeader(QUrl(QStringLiteral("https://a.example/")), headers);
    EXPECT_EQ(headers.size(), 1);
}

TEST(ProxyValues, PopupPolicyIntegrityAndDefaults)
{
    auto proxy = VxQtCefProxy::create();
    EXPECT_FALSE(proxy->isPopChildUseApiIntegrity());
    const VxWebViewPopupPolicy policy = proxy->popupPolicy();
    EXPECT_FALSE(policy.allowPopups);
    EXPECT_TRUE(policy.openAsClonedWebView);
    EXPECT_EQ(proxy->getApiIntegrity(), 0);
    EXPECT_FALSE(proxy->osrEnabled());

    // Before any browser only the level is stored.
    proxy->setWebViewApiIntegrity(WebContainerApiIntegrity(2));
    // The level is kept even though there is no browser to send it to.
    EXPECT_EQ(proxy->getApiIntegrity(), 2);

    CallLog log;
    auto *b = newBrowser(&log);
    b->answerExtension();
    proxy->SetBrowser(b);
    proxy->setWebViewApiIntegrity(WebContainerApiIntegrity(3));
    // Only 3 appears: SetBrowser does not send the level 2 stored earlier.
    EXPECT_EQ(watched(log), QStringList{QStringLiteral("browser.ext.SetApiIntegrity(3)")});
    proxy->OnBeforeClose();
    EXPECT_FALSE(proxy->browser());
    // OnBeforeClose both clears the proxy's browser and gives back its reference.
    EXPECT_EQ(b->refs(), 1);
    b->Release();
}

// A host container factory that is a QObject with the property.
class Factory : public QObject, public IWebViewContainerFactory {
public:
    QWidget *createContainer() override { return nullptr; }
};

TEST(ProxyValues, PopChildIntegrityFromTheFactoryProperty)
{
    auto proxy = VxQtCefProxy::create();
    Factory factory;
    VxWebViewPopupPolicy policy;
    policy.containerFactory = &factory;
    proxy->setPopupPolicy(policy);
    // A factory without the property counts as false.
    EXPECT_FALSE(proxy->isPopChildUseApiIntegrity());
    // The name isn't declared on the class, so this makes a dynamic property. The policy is set
    // again before the answer is checked; the test makes no claim about a change without that.
    factory.setProperty("PopChildUseApiIntegrity", true);
    proxy->setPopupPolicy(policy);
    EXPECT_TRUE(proxy->isPopChildUseApiIntegrity());
}

TEST(ProxyScript, MainFrameScriptRunsWithTheFrameUrl)
{
    auto proxy = VxQtCefProxy::create();
    CallLog log;
    proxy->InvokeMainFrameJS(QStringLiteral("x=1")); // no browser: nothing
    // With no main frame there is nowhere to run the script, so the call is dropped without a log
    // entry.
    auto *noFrame = newBrowser(&log, nullptr, false);
    proxy->SetBrowser(noFrame);
    proxy->InvokeMainFrameJS(QStringLiteral("x=1"));
    EXPECT_TRUE(watched(log).isEmpty());
    auto *b = newBrowser(&log);
    proxy->SetBrowser(b);
    proxy->InvokeMainFrameJS(QStringLiteral("x=1"));
    EXPECT_EQ(watched(log), QStringList{QStringLiteral("frame.ExecuteJavaScript(x=1)")});
    // The log text holds only the code; the frame's own list also has the URL and the start line.
    const QVector<vtest::ScriptRun> runs = static_cast<vtest::RecordingFrame *>(b->mainFrame())->scripts();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].scriptUrl, QStringLiteral("https://page.example/main"));
    EXPECT_EQ(runs[0].startLine, 0);
    proxy->SetBrowser(nullptr);
    // Replacing the browser released the proxy's reference to the former one.
    EXPECT_EQ(noFrame->refs(), 1);
    noFrame->Release();
    b->Release();
}

// Records what the widget-side window message handler receives.
TEST(ProxyForwarding, WindowEventKeepsTheLow32Bits)
{
    auto view = vtest::makeWebView();
    auto proxy = view->webViewPrivate()->proxy();
    QVector<QList<uint>> seen;
    QObject::connect(view.get(), &VxCefWebView::chromeWidgetWinMessage, view.get(),
                     [&](uint w, uint m, uint wp, uint lp) { seen.push_back({w, m, wp, lp}); });
    hostsim::clearLog();
    // Both values are wider than 32 bits or negative on purpose: 0x1234567890 is cut to
    // 0x34567890, and -2 becomes 0xFFFFFFFE. The leading 0 in the expected list stands in the
    // window place, for which this call has no argument.
    proxy->onBrowserWinEvent(0x201, qlonglong(0x1234567890LL), qlonglong(-2));
    // The private's handler emits the signal once it is built; until then
    // its pending body says so.
    if (seen.isEmpty()) {
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnChromeWidgetWinMessage is not available yet")));
    } else {
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0], (QList<uint>{0u, 0x201u, 0x34567890u, 0xFFFFFFFEu}));
    }
}

TEST(ProxyLifetime, LastReferenceOnAnotherThreadDeletesOnTheQtThread)
{
    auto proxy = VxQtCefProxy::create();
    // Becomes null when the object is destroyed and does not keep it alive.
    QPointer<VxQtCefProxy> watch(proxy.data());
    QThread *destroyedOn = nullptr;
    // Connected without a context object, so the lambda runs directly in whichever thread deletes
    // the proxy; that is how the thread is learnt.
    QObject::connect(proxy.data(), &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
    // A queued call in flight when the last reference goes.
    QMetaObject::invokeMethod(proxy.data(), "OnTitleChange", Qt::QueuedConnection, Q_ARG(QString, QString()));
    // The pointer is moved into the thread, so the test keeps no reference and the reset there is
    // the last one.
    std::thread t([p = std::move(proxy)]() mutable { p.reset(); });
    t.join();
    // The last reference is already gone after the join, yet the object still exists: its deletion
    // waits for this thread's event loop.
    EXPECT_FALSE(watch.isNull()) << "not deleted on the engine thread";
    vtest::pumpEvents();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(destroyedOn, QThread::currentThread());
}

} // namespace
