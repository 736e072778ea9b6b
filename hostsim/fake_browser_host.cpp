// The engine's fake browser host.

#include "hostsim/fake_browser_host.h"

namespace hostsim {
namespace engine {

HRESULT FakeBrowserHost::GetBrowser(IJSApiCefBrowser **out)
{
    record("GetBrowser");
    qz_stdptr<FakeBrowser> b = browser();
    return handOut<IJSApiCefBrowser>(b.get(), out);
}

void FakeBrowserHost::CloseBrowser(bool forceClose)
{
    record("CloseBrowser", forceClose ? QStringLiteral("1") : QStringLiteral("0"));
    qz_stdptr<FakeBrowser> b = browser();
    if (b)
        closeBrowser(b, forceClose);
}

bool FakeBrowserHost::TryCloseBrowser()
{
    record("TryCloseBrowser");
    qz_stdptr<FakeBrowser> b = browser();
    if (!b)
        return true;
    closeBrowser(b, false);
    return false;
}

FakeBrowserHost::WindowHandle FakeBrowserHost::GetWindowHandle()
{
    record("GetWindowHandle");
    qz_stdptr<FakeBrowser> b = browser();
    return b ? b->window() : nullptr;
}

HRESULT FakeBrowserHost::GetClient(IJSApiCefClient **out)
{
    record("GetClient");
    qz_stdptr<FakeBrowser> b = browser();
    qz_stdptr<IJSApiCefClient> client;
    if (b) {
        std::lock_guard<std::mutex> l(b->page->mutex);
        client = b->page->client;
    }
    return handOut(client.get(), out);
}

HRESULT FakeBrowserHost::GetRequestContext(IJSApiCefRequestContext **out)
{
    record("GetRequestContext");
    qz_stdptr<FakeBrowser> b = browser();
    qz_stdptr<IJSApiCefRequestContext> context;
    if (b)
        context = b->requestContext();
    return handOut(context.get(), out);
}

double FakeBrowserHost::GetZoomLevel()
{
    record("GetZoomLevel");
    std::lock_guard<std::mutex> l(m);
    return zoom;
}

void FakeBrowserHost::SetZoomLevel(double level)
{
    record("SetZoomLevel", QString::number(level));
    std::lock_guard<std::mutex> l(m);
    zoom = level;
}

void FakeBrowserHost::RunFileDialog(int32_t mode, const QString &, const QString &, const QStringList &, int32_t,
                                    IJSApiCefRunFileDialogCallback *)
{
    record("RunFileDialog", QString::number(mode));
}

void FakeBrowserHost::PrintToPDF(const QString &path, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *)
{
    record("PrintToPDF", path);
}

void FakeBrowserHost::ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t x,
                                   int32_t y)
{
    record("ShowDevTools", QStringLiteral("%1,%2").arg(x).arg(y));
    std::lock_guard<std::mutex> l(m);
    devTools = true;
}

void FakeBrowserHost::CloseDevTools()
{
    record("CloseDevTools");
    std::lock_guard<std::mutex> l(m);
    devTools = false;
}

bool FakeBrowserHost::HasDevTools()
{
    record("HasDevTools");
    std::lock_guard<std::mutex> l(m);
    return devTools;
}

bool FakeBrowserHost::IsWindowRenderingDisabled()
{
    record("IsWindowRenderingDisabled");
    return GetWindowHandleQuiet() == nullptr;
}

void FakeBrowserHost::SendMouseClickEvent(const JSApiMouseEvent &, int32_t type, bool, int32_t)
{
    record("SendMouseClickEvent", QString::number(type));
}

void FakeBrowserHost::SendFocusEvent(bool setFocus)
{
    record("SendFocusEvent", setFocus ? QStringLiteral("1") : QStringLiteral("0"));
}

int32_t FakeBrowserHost::GetWindowlessFrameRate()
{
    record("GetWindowlessFrameRate");
    std::lock_guard<std::mutex> l(m);
    return frameRate;
}

void FakeBrowserHost::SetWindowlessFrameRate(int32_t rate)
{
    record("SetWindowlessFrameRate", QString::number(rate));
    std::lock_guard<std::mutex> l(m);
    frameRate = rate;
}

void FakeBrowserHost::ImeSetComposition(const QString &, const JSAPIComposition &, const JSApiRange &,
                                        const JSApiRange &)
{
    record("ImeSetComposition");
}

void FakeBrowserHost::DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t)
{
    record("DragTargetDragEnter");
}

void FakeBrowserHost::SetWindowVisibility(bool visible)
{
    record("SetWindowVisibility", visible ? QStringLiteral("1") : QStringLiteral("0"));
}

void FakeBrowserHost::SetDragDropEnabled(bool enabled)
{
    record("SetDragDropEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

HWND FakeBrowserHost::GetWindowHandleQuiet()
{
    qz_stdptr<FakeBrowser> b = browser();
    return b ? b->window() : nullptr;
}

} // namespace engine
} // namespace hostsim
