// The engine's fake drag data.
#include "hostsim/fake_drag_data.h"

namespace hostsim {
namespace engine {

bool FakeDragData::IsLink()
{
    record("IsLink");
    QMutexLocker l(&m);
    return !c.linkUrl.isEmpty();
}

bool FakeDragData::IsFragment()
{
    record("IsFragment");
    QMutexLocker l(&m);
    return !c.text.isEmpty() || !c.html.isEmpty();
}

bool FakeDragData::IsFile()
{
    record("IsFile");
    QMutexLocker l(&m);
    return !c.files.isEmpty();
}

QString FakeDragData::GetLinkURL()
{
    record("GetLinkURL");
    QMutexLocker l(&m);
    return c.linkUrl;
}

QString FakeDragData::GetLinkTitle()
{
    record("GetLinkTitle");
    QMutexLocker l(&m);
    return c.linkTitle;
}

QString FakeDragData::GetFragmentText()
{
    record("GetFragmentText");
    QMutexLocker l(&m);
    return c.text;
}

QString FakeDragData::GetFragmentHtml()
{
    record("GetFragmentHtml");
    QMutexLocker l(&m);
    return c.html;
}

QString FakeDragData::GetFragmentBaseURL()
{
    record("GetFragmentBaseURL");
    QMutexLocker l(&m);
    return c.baseUrl;
}

bool FakeDragData::GetFileNames(QStringList &names)
{
    record("GetFileNames");
    QMutexLocker l(&m);
    names = c.files;
    return !names.isEmpty();
}

void FakeDragData::SetLinkURL(const QString &url)
{
    record("SetLinkURL", url);
    QMutexLocker l(&m);
    c.linkUrl = url;
}

void FakeDragData::SetLinkTitle(const QString &title)
{
    record("SetLinkTitle", title);
    QMutexLocker l(&m);
    c.linkTitle = title;
}

void FakeDragData::SetFragmentText(const QString &text)
{
    record("SetFragmentText", text);
    QMutexLocker l(&m);
    c.text = text;
}

void FakeDragData::SetFragmentHtml(const QString &html)
{
    record("SetFragmentHtml", html);
    QMutexLocker l(&m);
    c.html = html;
}

void FakeDragData::SetFragmentBaseURL(const QString &baseUrl)
{
    record("SetFragmentBaseURL", baseUrl);
    QMutexLocker l(&m);
    c.baseUrl = baseUrl;
}

void FakeDragData::AddFile(const QString &path, const QString &displayName)
{
    record("AddFile", path);
    QMutexLocker l(&m);
    c.files.push_back(path);
    c.displayNames.push_back(displayName);
}

DragDataContents FakeDragData::contents()
{
    QMutexLocker l(&m);
    return c;
}

IJSApiCefDragData *newDragData() { return new FakeDragData; }

} // namespace engine

DragDataContents dragDataContents(IUnknown *dragData)
{
    qz_stdptr<IJSApiCefDragData> data(dragData);
    if (auto *fake = dynamic_cast<engine::FakeDragData *>(data.get()))
        return fake->contents();
    return {};
}

} // namespace hostsim
