#include "entry/module_entry.h"

#include "hostapi/plugin_info.h"
#include "webview/vxcefwebview.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> g_runInfoReported{false};
}

void InitCEFWebView()
{
    // Set before reporting: a failed report is not retried, and overlapping
    // first calls report once.
    if (g_runInfoReported.exchange(true))
        return;
    VPluginInfoCollector::collectRunInfoByModuleName(QStringLiteral("vcefwebview"));
}

IVxWebView *CreateCEFWebView(QWidget *parent, VxCefWebViewContainer *container,
                             Qt::WindowFlags flags, int32_t creationFlags)
{
    // The widget belongs to its Qt parent; the host keeps only the interface.
    auto *view = new (std::nothrow) VxCefWebView(parent, container, flags, creationFlags);
    if (!view)
        return nullptr;
    return static_cast<IVxWebView *>(view);
}
