// The proxy's meta-object interface: every slot in its dispatch order with
// its exact argument spelling, and every invocation the handler makes.

#include "browserhost/vxqtcefproxy.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>

#include <vector>

namespace {

// Position in this table is the slot's index in the meta-object: OnJSQuery is 5 and OnBeforeClose
// is 60. moc numbers slots in the order of their declaration, so moving one in the header breaks
// the match. Overloads are entries of their own, and a default argument on a slot would add one
// more for the shorter form.
const char *const kSlotTable[] = {
    "SetBrowser(IJSApiCefBrowser*)",
    "SetJSObject(QObject*)",
    "SetWebViewPrivate(VxCefWebViewPrivate*)",
    "InvokeMainFrameJS(QString)",
    "SetCefParentWindow(HWND)",
    "OnJSQuery(QString, CefCallbackRefPtr)",
    "OnBrowserCreated(qz_stdptr<IJSApiCefBrowser>)",
    "OnRenderViewReady()",
    "OnRenderAbnormalTerminate(int)",
    "OnPopupWindow(QString, qlonglong, VxWebViewWindowOpenDisposition)",
    "OnLoadStart(VxWebViewFrame*)",
    "OnLoadFinished(JSApiCefBrowserPtr, bool, qlonglong, QString, int)",
    "OnLoadError(bool, qlonglong, QString, QString, int)",
    "OnLinkClicked(QString, qlonglong)",
    "OnChromeWidgetWinMessage(uint, uint, uint, uint)",
    "OnChromeRenderWidgetWinMessage(uint, uint, uint, uint)",
    "OnBeforeResourceLoad(CefBrowserRefPtr, CefFrameRefPtr, CefRequestRefPtr, CefRequestCallBackRefPtr)",
    "OnTitleChange(QString)",
    "OnFaviconURLChange(QStringList)",
    "OnAddressChange(JSApiCefBrowserPtr, QString)",
    "OnFullscreenModeChange(bool)",
    "OnJavaScriptException(VxWebViewJavaScriptException)",
    "OnBeforeDownload(VxWebViewDownloadItem, QString, QSharedPointer<VxWebViewBeforeDownloadCallback>)",
    "OnDownloadUpdated(VxWebViewDownloadItem, QSharedPointer<VxWebViewDownloadItemCallback>)",
    "OnRequestMediaAccessPermission(bool, qlonglong, QString, uint, int)",
    "OnDragEnter(QStringList)",
    "OnFindResult(int, int, QRect, int, bool)",
    "OnPdfPrintFinished(QString, bool)",
    "OnPreKeyBoardEvent(int, int, int)",
    "OnKeyBoardEvent(int, int, int)",
    "OnBeforeContextMenu(CefContextMenuParamsRefPtr, CefMenuModelRefPtr)",
    "RunContextMenu(CefContextMenuParamsRefPtr, CefMenuModelRefPtr, CefRunContextMenuCallbackRefPtr)",
    "OnContextMenuCommand(CefContextMenuParamsRefPtr, int, int)",
    "OnNewBrowserWindowCreated(VxCefHandlerPtr, QString)",
    "OnWindowDestroying()",
    "OnConsoleMessage(QString, QString, int)",
    "OnOpenURLFromTab(VxWebViewOpenURLContext, bool&)",
    "OnBeforeBrowser(bool&, QString)",
    "OnInterceptReliableProtocol(QString)",
    "OnInterceptBrowser(bool&, QString, int, int, bool, bool)",
    "OnResourceLoadError(QString, int)",
    "OnResourceLoadComplete(QString, int, QString, int, int, int, QString, int, int)",
    "OnResourceLoadComplete(CefBrowserRefPtr, CefFrameRefPtr, CefRequestRefPtr, CefResponseRefPtr)",
    "OnLoadingStateChange(bool, bool, bool)",
    "OnBeforeBrowser(QString, bool, bool)",
    "OnBeforeResourceLoad()",
    "OnResourceRedirect(CefBrowserRefPtr, CefFrameRefPtr, CefRequestRefPtr, QString)",
    "OnFileDialog(int, QString, QString, QStringList, CefFileDialogCallBackRefPtr, bool)",
    "OnMainResourceVerificationFailed(QString)",
    "OnRecordFocusWnd(bool)",
    "isActiveWindow()",
    "setOsrEnable(bool)",
    "setUseQOsrWidget(bool)",
    "setPopupPolicy(VxWebViewPopupPolicy)",
    "OnMouseDown()",
    "setWebViewApiIntegrity(WebContainerApiIntegrity)",
    "getApiIntegrity()",
    "isWebviewVisible()",
    "getTraceId()",
    "getAppId()",
    "OnBeforeClose()",
    "onBrowserMouseMoveEvent(QPoint)",
    "onBrowserLButtonUpEvent(QPoint)",
    "onLButtonUpForwardToParent()",
    "onBrowserWinEvent(uint, qlonglong, qlonglong)",
    "OnBrowserException(int)",
    "OnGetCustomHeader(QUrl, QMap<QString,QString>&)",
    "OnGetCustomHeaderPartial(QUrl, QMap<QString,QString>&)",
    "OnPaint(bool, std::vector<std::pair<QRect,QImage> >, bool)",
    "OnImeCompositionRangeChanged(int, int, QList<QRect>)",
    "OnCursorChange(int)",
    "OnVirtualKeyboardRequested(int)",
    "OnStartDragging(QMimeData*, Qt::DropActions)",
    "OnUpdateDragCursor(int)",
    "OnFocusedNodeChanged(bool)",
};

// Compares the class with the table entry by entry, so that a slot added, removed, moved or
// respelt shows up here instead of in a call by name that fails at run time.
TEST(ProxySlots, MetaObjectHoldsTheTableInOrder)
{
    const QMetaObject &mo = VxQtCefProxy::staticMetaObject;
    const int count = int(sizeof(kSlotTable) / sizeof(kSlotTable[0]));
    // Fixes the size of the table itself, so an entry lost from both the class and the table is
    // still noticed.
    ASSERT_EQ(count, 75);
    // methodCount includes what QObject brings along; subtracting the offset leaves this class's
    // own. It is an ASSERT because the loop below relies on both sides having equal length.
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), count) << "no signals, no extra slots";
    for (int i = 0; i < count; ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot) << i;
        EXPECT_EQ(m.access(), QMetaMethod::Public) << i;
        // Normalising removes the blanks the table has for reading: "OnFindResult(int, int, QRect,
        // int, bool)" becomes "OnFindResult(int,int,QRect,int,bool)". It works on the text alone,
        // so an alias such as JSApiCefBrowserPtr has to be spelt as in the header.
        EXPECT_EQ(QByteArray(m.methodSignature()), QMetaObject::normalizedSignature(kSlotTable[i]))
            << "slot " << i;
    }
}

// A call by name that asks for an answer names the return type too, and Qt refuses the call when
// the types don't agree; changing one of these breaks callers without a compile error.
TEST(ProxySlots, AnswersHaveTheirReturnTypes)
{
    const QMetaObject &mo = VxQtCefProxy::staticMetaObject;
    struct Row { const char *sig; const char *ret; };
    const Row rows[] = {
        {"OnContextMenuCommand(CefContextMenuParamsRefPtr,int,int)", "bool"},
        {"isActiveWindow()", "bool"},
        {"getApiIntegrity()", "JsApiIntegrity"},
        {"isWebviewVisible()", "bool"},
        {"getTraceId()", "QString"},
        {"getAppId()", "QString"},
    };
    for (const Row &row : rows) {
        const int idx = mo.indexOfMethod(row.sig);
        // Stops here on a miss, as the index -1 has no method whose type could be read.
        ASSERT_GE(idx, 0) << row.sig;
        // Compares the recorded spelling, not the type behind it, so an alias with the same
        // meaning would still fail.
        EXPECT_STREQ(mo.method(idx).typeName(), row.ret) << row.sig;
    }
}

// Invocations by name that the client handler makes: method name, the
// argument type names as its Q_ARGs spell them, and whether it is queued (so
// every argument type must be registered). Handler code adds rows here.
struct Invocation {
    // Plain pointers, which is enough as the rows are filled from string literals.
    const char *method;
    std::vector<const char *> args;
    // False stands for calls that pass their arguments by address. Those need no registered type
    // and can take a bool& that the slot writes its answer to; such rows therefore must not be
    // marked queued.
    bool queued;
};

const std::vector<Invocation> &handlerInvocations()
{
    // A static inside the function is built on first use, so it is ready when the test suite below
    // asks for its size during start-up. Spellings differ from the slot table on purpose:
    // "unsigned int" and "const QString&" are normalised to uint and QString, and qint64 is
    // another name for the registered type qlonglong. onBrowserWinEvent is listed in both
    // spellings for that reason.
    static const std::vector<Invocation> rows = {
        {"OnJSQuery", {"QString", "CefCallbackRefPtr"}, true},
        {"OnBrowserCreated", {"qz_stdptr<IJSApiCefBrowser>"}, true},
        {"OnRenderViewReady", {}, true},
        {"OnRenderAbnormalTerminate", {"int"}, true},
        {"OnPopupWindow", {"QString", "qint64", "VxWebViewWindowOpenDisposition"}, true},
        {"OnLoadFinished", {"JSApiCefBrowserPtr", "bool", "qint64", "const QString&", "int"}, true},
        {"OnLoadError", {"bool", "qint64", "QString", "QString", "int"}, true},
        {"OnLinkClicked", {"QString", "qint64"}, true},
        {"OnChromeWidgetWinMessage", {"unsigned int", "unsigned int", "unsigned int", "unsigned int"}, true},
        {"OnChromeRenderWidgetWinMessage", {"unsigned int", "unsigned int", "unsigned int", "unsigned int"}, true},
        {"OnTitleChange", {"QString"}, true},
        {"OnFaviconURLChange", {"QStringList"}, true},
        {"OnAddressChange", {"JSApiCefBrowserPtr", "QString"}, true},
        {"OnFullscreenModeChange", {"bool"}, true},
        {"OnJavaScriptException", {"VxWebViewJavaScriptException"}, true},
        {"OnBeforeDownload", {"VxWebViewDownloadItem", "QString", "QSharedPointer<VxWebViewBeforeDownloadCallback>"}, true},
        {"OnDownloadUpdated", {"VxWebViewDownloadItem", "QSharedPointer<VxWebViewDownloadItemCallback>"}, true},
        {"OnRequestMediaAccessPermission", {"bool", "const qint64", "const QString&", "const quint32", "const int"}, true},
        {"OnFindResult", {"int", "int", "QRect", "int", "bool"}, true},
        {"OnPdfPrintFinished", {"QString", "bool"}, true},
        {"OnPreKeyBoardEvent", {"int", "int", "int"}, true},
        {"OnKeyBoardEvent", {"int", "int", "int"}, true},
        {"OnBeforeContextMenu", {"CefContextMenuParamsRefPtr", "CefMenuModelRefPtr"}, false},
        {"RunContextMenu", {"CefContextMenuParamsRefPtr", "CefMenuModelRefPtr", "CefRunContextMenuCallbackRefPtr"}, false},
        {"OnContextMenuCommand", {"CefContextMenuParamsRefPtr", "int", "int"}, false},
        {"OnNewBrowserWindowCreated", {"VxCefHandlerPtr", "QString"}, true},
        {"OnWindowDestroying", {}, true},
        {"OnConsoleMessage", {"QString", "QString", "int"}, true},
        {"OnBeforeBrowser", {"bool&", "QString"}, false},
        {"OnInterceptReliableProtocol", {"QString"}, true},
        {"OnInterceptBrowser", {"bool&", "QString", "int", "int", "bool", "bool"}, false},
        {"OnResourceLoadError", {"QString", "int"}, true},
        {"OnResourceLoadComplete", {"QString", "int", "QString", "int", "int", "int", "QString", "int", "int"}, true},
        {"OnResourceLoadComplete", {"CefBrowserRefPtr", "CefFrameRefPtr", "CefRequestRefPtr", "CefResponseRefPtr"}, false},
        {"OnLoadingStateChange", {"bool", "bool", "bool"}, true},
        {"OnBeforeBrowser", {"QString", "bool", "bool"}, false},
        {"OnResourceRedirect", {"CefBrowserRefPtr", "CefFrameRefPtr", "CefRequestRefPtr", "QString"}, true},
        {"OnMainResourceVerificationFailed", {"const QString&"}, false},
        {"OnRecordFocusWnd", {"bool"}, true},
        {"onBrowserMouseMoveEvent", {"QPoint"}, true},
        {"onBrowserLButtonUpEvent", {"QPoint"}, true},
        {"onLButtonUpForwardToParent", {}, false},
        {"onBrowserWinEvent", {"unsigned int", "qint64", "qint64"}, true},
        {"OnBrowserException", {"int"}, true},
        {"OnCursorChange", {"int"}, true},
        {"OnImeCompositionRangeChanged", {"int", "int", "QList<QRect>"}, true},
        {"OnVirtualKeyboardRequested", {"int"}, true},
        {"OnUpdateDragCursor", {"int"}, true},
        {"OnFocusedNodeChanged", {"bool"}, true},
        // Life span and window messages, as the handler spells them.
        {"OnBeforeClose", {}, false},
        {"SetBrowser", {"IJSApiCefBrowser*"}, false},
        {"onBrowserWinEvent", {"uint", "qlonglong", "qlonglong"}, true},
    };
    return rows;
}


// Joins name and arguments the way invokeMethod does. OnMainResourceVerificationFailed with "const
// QString&" becomes "OnMainResourceVerificationFailed(QString)", and a row without arguments gives
// an empty pair of brackets.
QByteArray signatureOf(const Invocation &inv)
{
    QByteArray sig(inv.method);
    sig += '(';
    for (size_t i = 0; i < inv.args.size(); ++i) {
        // The comma goes before each argument but the first, so no stray one is left at the end.
        if (i)
            sig += ',';
        sig += inv.args[i];
    }
    sig += ')';
    return QMetaObject::normalizedSignature(sig.constData());
}

// The parameter is a row's index instead of the row itself, which keeps it cheap to copy and lets
// the name generator below use it.
class HandlerInvocation : public ::testing::TestWithParam<size_t> {};

// Runs once per row: first the signature has to resolve to a slot of the proxy, then, for queued
// rows, its parameter types have to be known to Qt.
TEST_P(HandlerInvocation, NamesAProxySlotItsArgumentsCanReach)
{
    VxQtCefProxy proxy; // registers its own two names
    // Both registrations have to precede the type checks below, which look types up by name.
    vtest::registerModuleTypes();
    vtest::registerTypesTheModuleLeavesOut();
    const Invocation &inv = handlerInvocations()[GetParam()];
    const QByteArray sig = signatureOf(inv);
    // indexOfMethod is how invokeMethod resolves the name.
    const int idx = proxy.metaObject()->indexOfMethod(sig.constData());
    // Comparing with methodOffset instead of 0 rejects a miss, which is -1, as well as a match
    // with a slot inherited from QObject. The index is used below, hence ASSERT.
    ASSERT_GE(idx, proxy.metaObject()->methodOffset()) << sig.constData();
    if (inv.queued) {
        const QMetaMethod m = proxy.metaObject()->method(idx);
        // Takes the types from the slot's declaration, not from the row. A queued call has to copy
        // its arguments, and with an unregistered type Qt drops the call at run time with no more
        // than a warning.
        for (int i = 0; i < m.parameterCount(); ++i)
            EXPECT_NE(QMetaType::type(m.parameterTypes().at(i)), int(QMetaType::UnknownType))
                << sig.constData() << " argument " << i << " " << m.parameterTypes().at(i).constData();
    }
}

// The range leaves out its upper end, so it covers index 0 up to the last row; a new row becomes a
// test of its own without a change here.
INSTANTIATE_TEST_SUITE_P(All, HandlerInvocation, ::testing::Range<size_t>(0, handlerInvocations().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             // Test names have to be unique, and OnBeforeBrowser,
                             // OnResourceLoadComplete and onBrowserWinEvent occur twice, so the
                             // index is appended. The first row becomes OnJSQuery_0.
                             return std::string(handlerInvocations()[info.param].method) + "_"
                                 + std::to_string(info.param);
                         });

TEST(ProxySlots, RegistersItsOwnTwoNames)
{
    // Constructing the proxy is what registers the names, so it has to come before the lookups.
    VxQtCefProxy proxy;
    // Equal ids mean that the name is an alias of the pointer type and not a separate type. Queued
    // calls look up the text given to Q_ARG, so the alias has to be known under exactly this
    // spelling.
    EXPECT_EQ(QMetaType::type("JSApiCefBrowserPtr"), qMetaTypeId<IJSApiCefBrowser *>());
    EXPECT_EQ(QMetaType::type("qz_stdptr<IJSApiCefBrowser>"), qMetaTypeId<qz_stdptr<IJSApiCefBrowser>>());
}

} // namespace
