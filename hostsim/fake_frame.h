#pragma once
// The engine's fake main frame: loads and scripts go to the page model.

#include "hostapi/cef_objects.h"
#include "hostsim/engine_objects.h"
#include "hostsim/fake_browser.h"
#include "hostsim/page_model.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace hostsim {
namespace engine {

// Frame identifiers, unique in the process.
extern std::atomic<int64_t> g_nextFrameId;

class FakeFrame final : public FakeWithExt<IJSApiCefFrame, IJSApiCefFrameExt, Extension::Frame>,
                        public OwnedByBrowser {
public:
    FakeFrame(FakeBrowser *browser, std::shared_ptr<PageState> p, bool isMain = true)
        : OwnedByBrowser(browser), page(std::move(p)), m_isMain(isMain)
    {
    }

    bool IsValid() override { record("IsValid"); return browser() != nullptr; }
    void Undo() override { record("Undo"); }
    void Redo() override { record("Redo"); }
    void Cut() override { record("Cut"); }
    void Copy() override { record("Copy"); }
    void Paste() override { record("Paste"); }
    void Delete() override { record("Delete"); }
    void SelectAll() override { record("SelectAll"); }
    void ViewSource() override { record("ViewSource"); }
    void GetSource(IJSApiCefStringVisitor *) override { record("GetSource"); }
    void GetText(IJSApiCefStringVisitor *) override { record("GetText"); }
    void LoadRequest(IJSApiCefRequest *request) override;
    void LoadURL(const QString &url) override;
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t) override;
    bool IsMain() override { record("IsMain"); return m_isMain; }
    bool IsFocused() override { record("IsFocused"); return true; }
    QString GetName() override { record("GetName"); return QString(); }
    int64_t GetIdentifier() override { record("GetIdentifier"); return identifier; }
    HRESULT GetParent(IJSApiCefFrame **out) override;
    QString GetURL() override;
    HRESULT GetBrowser(IJSApiCefBrowser **out) override;
    void SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *) override;

    // IJSApiCefFrameExt
    void ExecuteJavaScriptEx(const QString &code, const QString &scriptUrl, int32_t) override;
    void LoadURLWithHeaders(const QString &url, const JSApiFrameHeaderMap &headers) override;

    const int64_t identifier = g_nextFrameId.fetch_add(1);

    qz_stdptr<IJSApiCefBrowser> browser() { return owner<IJSApiCefBrowser>(); }

private:
    void load(const QString &url, const JSApiHeaderMap &headers = {});
    void ran(const QString &code);

    const std::shared_ptr<PageState> page;
    const bool m_isMain;
};

} // namespace engine
} // namespace hostsim
