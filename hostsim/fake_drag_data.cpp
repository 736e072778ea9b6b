// The engine's fake drag data.
#include "hostsim/fake_drag_data.h"

namespace hostsim {
namespace engine {

// Holds what a drag carries in one struct behind a mutex, and logs each interface call before
// taking the lock. The kind of drag is not stored but derived from which fields are filled, so one
// drag can be a link, a fragment and a file at once. Tests read everything in one consistent copy
// through dragDataContents.
bool FakeDragData::IsLink()
{
    record("IsLink");
    std::lock_guard<std::mutex> l(m);
    return !c.linkUrl.isEmpty();
}

bool FakeDragData::IsFragment()
{
    record("IsFragment");
    std::lock_guard<std::mutex> l(m);
    // Either form is enough; a fragment may have text without HTML or the reverse.
    return !c.text.isEmpty() || !c.html.isEmpty();
}

bool FakeDragData::IsFile()
{
    record("IsFile");
    std::lock_guard<std::mutex> l(m);
    return !c.files.isEmpty();
}

QString FakeDragData::GetLinkURL()
{
    record("GetLinkURL");
    std::lock_guard<std::mutex> l(m);
    return c.linkUrl;
}

QString FakeDragData::GetLinkTitle()
{
    record("GetLinkTitle");
    std::lock_guard<std::mutex> l(m);
    return c.linkTitle;
}

QString FakeDragData::GetFragmentText()
{
    record("GetFragmentText");
    std::lock_guard<std::mutex> l(m);
    return c.text;
}

QString FakeDragData::GetFragmentHtml()
{
    record("GetFragmentHtml");
    std::lock_guard<std::mutex> l(m);
    return c.html;
}

QString FakeDragData::GetFragmentBaseURL()
{
    record("GetFragmentBaseURL");
    std::lock_guard<std::mutex> l(m);
    return c.baseUrl;
}

bool FakeDragData::GetFileNames(QStringList &names)
{
    record("GetFileNames");
    std::lock_guard<std::mutex> l(m);
    // Replaces what the caller passed in, even when there are no files and the result is false.
    names = c.files;
    return !names.isEmpty();
}

void FakeDragData::SetLinkURL(const QString &url)
{
    record("SetLinkURL", url);
    std::lock_guard<std::mutex> l(m);
    c.linkUrl = url;
}

void FakeDragData::SetLinkTitle(const QString &title)
{
    record("SetLinkTitle", title);
    std::lock_guard<std::mutex> l(m);
    c.linkTitle = title;
}

void FakeDragData::SetFragmentText(const QString &text)
{
    record("SetFragmentText", text);
    std::lock_guard<std::mutex> l(m);
    c.text = text;
}

void FakeDragData::SetFragmentHtml(const QString &html)
{
    record("SetFragmentHtml", html);
    std::lock_guard<std::mutex> l(m);
    c.html = html;
}

void FakeDragData::SetFragmentBaseURL(const QString &baseUrl)
{
    record("SetFragmentBaseURL", baseUrl);
    std::lock_guard<std::mutex> l(m);
    c.baseUrl = baseUrl;
}

void FakeDragData::AddFile(const QString &path, const QString &displayName)
{
    record("AddFile", path);
    std::lock_guard<std::mutex> l(m);
    // Path and display name are added under one lock, so the two lists stay the same length and an
    // index means the same file in both.
    c.files.push_back(path);
    c.displayNames.push_back(displayName);
}

DragDataContents FakeDragData::contents()
{
    // Not logged, so a test's look at the contents does not show up among the recorded calls.
    std::lock_guard<std::mutex> l(m);
    return c;
}

IJSApiCefDragData *newDragData() { return new FakeDragData; }

} // namespace engine

DragDataContents dragDataContents(IUnknown *dragData)
{
    qz_stdptr<IJSApiCefDragData> data(dragData);
    // Null, or drag data of another class, fails the cast and gives empty contents.
    if (auto *fake = dynamic_cast<engine::FakeDragData *>(data.get()))
        return fake->contents();
    return {};
}

} // namespace hostsim
