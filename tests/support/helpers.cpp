/*
 * Builds the handlers, views, windows and events that tests start from, and carries work to an
 * engine thread and its results back to Qt. Failed class registration, posting or waiting is
 * reported through gtest macros, not through return values.
 */
#include "tests/support/helpers.h"

#include "browserhost/cef_ref_types.h"
#include "browserhost/vxhostbrowserapp.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing_engine.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QResizeEvent>
#include <QRect>

namespace vtest {

vbase::VComObject<VxCefHandler> *newHandler(int mode)
{
    VxCefHandlerObject *h = VxCefHandlerObject::CreateInstance();
    h->Init(mode, false, nullptr, 0);
    return h;
}

std::unique_ptr<VxCefWebView> makeWebView(QWidget *parent, VxCefWebViewContainer *container, int creationFlags)
{
    return std::unique_ptr<VxCefWebView>(new VxCefWebView(parent, container, Qt::WindowFlags(), creationFlags));
}

void sendResize(QWidget *widget, QSize now, QSize old)
{
    QResizeEvent event(now, old);
    // sendEvent() delivers before it returns, so the event can live on the stack.
    QApplication::sendEvent(widget, &event);
}

HWND engineWindow(HWND parent, DWORD style)
{
    // A window class name can be registered only once per process, so the static runs the lambda
    // on the first call and later calls reuse its result.
    static const bool registered = [] {
        WNDCLASSEXW wc;
        std::memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = L"VTestEngineBrowser";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, L"VTestEngineBrowser", L"", style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

void runOnEngine(int threadId, std::function<void()> fn)
{
    // ASSERT_TRUE leaves this function alone on failure: the wait and the event pump are skipped,
    // but the calling test goes on.
    ASSERT_TRUE(postToEngine(threadId, std::move(fn)));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    pumpEvents();
}

void registerModuleTypes()
{
    ASSERT_NE(VxHostBrowserAppQtWrapper::getHostBrowserApp(), nullptr);
}

void registerTypesTheModuleLeavesOut()
{
    qRegisterMetaType<CefResponseRefPtr>("CefResponseRefPtr");
    qRegisterMetaType<WebContainerApiIntegrity>("WebContainerApiIntegrity");
}

} // namespace vtest
