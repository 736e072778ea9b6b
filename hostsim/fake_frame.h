/*
 * Records the calls made on a browser's frame and passes loads and scripts on to the PageState
 * that the frame shares with its browser. Plain and extended entry points meet in load() and
 * ran(), which first ask for the owning browser; once it is gone the call is still recorded but
 * goes no further. The edit and source commands sit in a template, so frames with other interface
 * bases can reuse them.
 */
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

// A frame's edit and source commands: recorded, nothing else.
template <class Base>
class FrameEditCommands : public Base {
public:
    // The base depends on the template parameter, so record() is found only through this->.
    void Undo() override { this->record("Undo"); }
    void Redo() override { this->record("Redo"); }
    void Cut() override { this->record("Cut"); }
    void Copy() override { this->record("Copy"); }
    void Paste() override { this->record("Paste"); }
    void Delete() override { this->record("Delete"); }
    void SelectAll() override { this->record("SelectAll"); }
    void ViewSource() override { this->record("ViewSource"); }
    // The visitor is never called, so code that waits for the source text gets no answer.
    void GetSource(IJSApiCefStringVisitor *) override { this->record("GetSource"); }
    void GetText(IJSApiCefStringVisitor *) override { this->record("GetText"); }
};

class FakeFrame final
    : public FrameEditCommands<FakeWithExt<IJSApiCefFrame, IJSApiCefFrameExt, Extension::Frame>>,
      public OwnedByBrowser {
public:
    FakeFrame(FakeBrowser *browser, std::shared_ptr<PageState> p, bool isMain = true)
        : OwnedByBrowser(browser), page(std::move(p)), m_isMain(isMain)
    {
    }

    // Validity follows the owner: the frame object may outlive its browser, and then answers
    // false.
    bool IsValid() override { record("IsValid"); return browser() != nullptr; }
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

    // Taken atomically during construction, so frames built on different threads cannot get the
    // same number.
    const int64_t identifier = g_nextFrameId.fetch_add(1);

    qz_stdptr<IJSApiCefBrowser> browser() { return owner<IJSApiCefBrowser>(); }

private:
    void load(const QString &url, const JSApiHeaderMap &headers = {});
    void ran(const QString &code);

    // Shared ownership keeps the page state alive for a frame that outlives its browser, so
    // GetURL() still has something to read.
    const std::shared_ptr<PageState> page;
    const bool m_isMain;
};

} // namespace engine
} // namespace hostsim
