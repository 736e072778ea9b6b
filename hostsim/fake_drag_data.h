/*
 * Declares a drag data object that the client fills and reads through the IJSApiCefDragData
 * setters and getters, while the engine side takes a DragDataContents struct out of it through
 * contents().
 */
#pragma once
// The engine's fake drag data: links, fragments and files as set.

#include "hostapi/cef_objects.h"
#include "hostsim/engine_objects.h"
#include "hostsim/testing_osr.h"

#include <mutex>

namespace hostsim {
namespace engine {

class FakeDragData final : public Fake<IJSApiCefDragData> {
public:
    bool IsLink() override;
    bool IsFragment() override;
    bool IsFile() override;
    QString GetLinkURL() override;
    QString GetLinkTitle() override;
    QString GetFragmentText() override;
    QString GetFragmentHtml() override;
    QString GetFragmentBaseURL() override;
    bool GetFileNames(QStringList &names) override;
    void SetLinkURL(const QString &url) override;
    void SetLinkTitle(const QString &title) override;
    void SetFragmentText(const QString &text) override;
    void SetFragmentHtml(const QString &html) override;
    void SetFragmentBaseURL(const QString &baseUrl) override;
    void AddFile(const QString &path, const QString &displayName) override;

    // Returns the struct by value, so the caller's copy does not follow later setter calls.
    DragDataContents contents();

private:
    std::mutex m;
    DragDataContents c;
};

// Hands out the interface type, so callers need not name FakeDragData.
IJSApiCefDragData *newDragData();

} // namespace engine
} // namespace hostsim
