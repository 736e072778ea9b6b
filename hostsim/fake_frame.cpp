// The engine's fake main frame.

#include "hostsim/fake_frame.h"

#include "hostsim/engine_browser.h"

namespace hostsim {
namespace engine {

// Starts at 1, so the first FakeFrame built gets identifier 1.
std::atomic<int64_t> g_nextFrameId{1};

void FakeFrame::LoadRequest(IJSApiCefRequest *request)
{
    // A null request still goes on as a load, with an empty URL.
    const QString url = request ? request->GetURL() : QString();
    record("LoadRequest", url);
    load(url);
}

void FakeFrame::LoadURL(const QString &url)
{
    record("LoadURL", url);
    load(url);
}

void FakeFrame::ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t)
{
    record("ExecuteJavaScript", scriptUrl);
    ran(code);
}

HRESULT FakeFrame::GetParent(IJSApiCefFrame **out)
{
    record("GetParent");
    // The answer is null even for a frame built with isMain false.
    return handOut<IJSApiCefFrame>(nullptr, out);
}

QString FakeFrame::GetURL()
{
    record("GetURL");
    // The url is part of page state shared with the browser, so it is copied out under the page's
    // lock.
    std::lock_guard<std::mutex> l(page->mutex);
    return page->url;
}

HRESULT FakeFrame::GetBrowser(IJSApiCefBrowser **out)
{
    record("GetBrowser");
    // Held in a smart pointer so the browser lives until handOut is done; with no owner left, null
    // is handed out.
    qz_stdptr<IJSApiCefBrowser> b = browser();
    return handOut(b.get(), out);
}

void FakeFrame::SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *)
{
    record("SendProcessMessage", QString::number(targetProcess));
}

void FakeFrame::ExecuteJavaScriptEx(const QString &code, const QString &scriptUrl, int32_t)
{
    record("ExecuteJavaScriptEx", scriptUrl);
    ran(code);
}

void FakeFrame::LoadURLWithHeaders(const QString &url, const JSApiFrameHeaderMap &headers)
{
    record("LoadURLWithHeaders", url);
    JSApiHeaderMap converted;
    // load() takes QString headers, so both halves of each UTF-16 pair are converted first.
    for (const auto &header : headers)
        converted.emplace(QString::fromStdU16String(header.first), QString::fromStdU16String(header.second));
    load(url, converted);
}

void FakeFrame::load(const QString &url, const JSApiHeaderMap &headers)
{
    qz_stdptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return;  // closed: the engine ignores it
    startLoad(b.get(), this, page, url, LoadKind::New, headers);
}

void FakeFrame::ran(const QString &code)
{
    qz_stdptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return;
    // The script is noted before scriptRan acts on it, so the note is already there when the page
    // model responds.
    noteScript(page->browserId, code);
    scriptRan(b.get(), page, code);
}

} // namespace engine
} // namespace hostsim
