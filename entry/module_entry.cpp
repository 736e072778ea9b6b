#include "entry/module_entry.h"

#include "hostapi/plugin_info.h"

#include <atomic>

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
    // The widget is not built yet; nothing calls this.
    Q_UNUSED(parent)
    Q_UNUSED(container)
    Q_UNUSED(flags)
    Q_UNUSED(creationFlags)
    return nullptr;
}
