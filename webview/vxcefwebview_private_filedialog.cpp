// The page's file requests: the cloud dialog for opening files, the save
// dialog, and the file manager for folders.

#include "webview/vxcefwebview_private.h"

#include "hostapi/cef_callbacks.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "webview/cloud_file_dialog.h"
#include "webview/file_dialog_text.h"
#include "webview/vqttools.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

void logInfo(const QString &message) { VxLoggerLite::writeInfo(kTag, message.toStdWString()); }
void logWarning(const QString &message) { VxLoggerLite::writeWarning(kTag, message.toStdWString()); }

// The raw mode number from the engine is compared with these values. The range check in
// OnFileDialog relies on them being contiguous, with OpenFile lowest and SaveFile highest.
enum FileDialogMode { OpenFile = 0, OpenFiles = 1, OpenFolder = 2, SaveFile = 3 };

} // namespace

// Past the null check, each path answers the callback exactly once, with Continue when a path was
// chosen and Cancel otherwise. handled becomes true only together with Continue.
void VxCefWebViewPrivate::OnFileDialog(int mode, const QString &title, const QString &defaultPath,
                                       const QStringList &acceptFilters,
                                       qz_stdptr<IJSApiCefFileDialogCallback> callback, bool &handled)
{
    handled = false;
    if (!callback) {
        logWarning(QStringLiteral("OnFileDialog: a request without a callback, mode %1, refused").arg(mode));
        return;
    }
    logInfo(QStringLiteral("OnFileDialog: mode %1, %2 accept filters").arg(mode).arg(acceptFilters.size()));
    if (mode < OpenFile || mode > SaveFile) {
        // Nobody else would answer it: the handled flag stays in the proxy.
        logWarning(QStringLiteral("OnFileDialog: mode %1 is not supported, the request is cancelled").arg(mode));
        callback->Cancel();
        return;
    }

    // For OpenFolder this is the folder to be opened itself, not a starting point, so an empty
    // default path there means the home folder.
    const QString dir =
        defaultPath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : defaultPath;
    // Qt separates filter entries with two semicolons, so the catch-all entry stands first and the
    // page's own follow. Only the two open modes use this string; the save dialog builds its own
    // below.
    const QString filters = QStringLiteral("All files (*.*);;") + buildFileDialogFilters(acceptFilters);
    // Staying empty is the signal for cancellation: a closed dialog, a missing dialog proxy and a
    // refused folder all end in the same branch below.
    std::vector<QString> paths;
    // The dialogs run modal loops, in which the view may be destroyed.
    const QPointer<VxCefWebViewPrivate> self(this);

    switch (mode) {
    case OpenFile: {
        const QStringList list = showCloudFileDialog(nullptr, true, title, dir, QString(), filters, false,
                                                     QStringLiteral("FD_VxCefWebView_GetOpenFileName"));
        if (!list.isEmpty())
            paths.push_back(list.first());
        break;
    }
    case OpenFiles: {
        const QStringList list = showCloudFileDialog(nullptr, true, title, dir, QString(), filters, true,
                                                     QStringLiteral("FD_VxCefWebView_GetOpenFileNames"));
        paths.assign(list.begin(), list.end());
        break;
    }
    case OpenFolder: {
        // Only an existing local folder reaches the desktop opener.
        QString refusal;
        // An empty result means refusal, with the reason left in refusal for the log.
        const QString folder = vxcef::pageFolder(dir, &refusal);
        if (folder.isEmpty())
            logWarning(QStringLiteral("OnFileDialog: folder %1 refused: %2").arg(vlog::text(dir), refusal));
        else
            checkFileDialogPath(QUrl::fromLocalFile(folder));
        // No path is collected here even when the folder opened, so the page's request ends with
        // Cancel and handled stays false.
        break;
    }
    case SaveFile: {
        // Goes in as the preselected filter and comes back as the user's choice, which is not read
        // afterwards.
        QString selected = QStringLiteral("*");
        const QString name = QFileDialog::getSaveFileName(nullptr, title, dir, vxcef::saveDialogFilters(acceptFilters),
                                                          &selected, QFileDialog::Options());
        if (!name.isEmpty())
            paths.push_back(name);
        break;
    }
    }

    // From here to the return only locals and parameters may be used, as this may already be
    // deleted. The callback was passed by value, so it can still be answered.
    if (!self) {
        logWarning(QStringLiteral("OnFileDialog: the web view went away during the dialog, the request is cancelled"));
        callback->Cancel();
        return;
    }
    if (paths.empty()) {
        callback->Cancel();
        handled = false;
    } else {
        callback->Continue(0, paths);
        handled = true;
    }
}

QString VxCefWebViewPrivate::buildFileDialogFilters(const QStringList &acceptFilters)
{
    return vxcef::fileDialogFilters(acceptFilters);
}

// Runs the dialog through a proxy configured by string options and returns the chosen paths.
// Without a proxy the list is empty, which OnFileDialog treats like a dialog the user closed.
QStringList VxCefWebViewPrivate::showCloudFileDialog(QWidget *parent, bool execFlag, const QString &title,
                                                     const QString &initialDir, const QString &initialName,
                                                     const QString &filters, bool multiSelect,
                                                     const QString &businessFrom)
{
    const QString off = QStringLiteral("0");
    // Switches are passed as the strings 0 and 1, not as booleans, so a new one must follow the
    // same form.
    ICfdInputBoxProxy::Options options;
    options.insert(QStringLiteral("Title"), title);
    options.insert(QStringLiteral("InitialDir"), initialDir);
    options.insert(QStringLiteral("InitialName"), initialName);
    options.insert(QStringLiteral("Filters"), filters);
    options.insert(QStringLiteral("IsOpenDirDialog"), off);
    options.insert(QStringLiteral("IsShowRecentTab"), off);
    options.insert(QStringLiteral("IsShowCloudTab"), off);
    options.insert(QStringLiteral("IsShowMyPhotoAlbum"), QStringLiteral("1"));
    options.insert(QStringLiteral("IsShowShareFolderTab"), off);
    options.insert(QStringLiteral("IsShowCompanyCloudTab"), off);
    options.insert(QStringLiteral("IsHideLocalTab"), off);
    options.insert(QStringLiteral("AppName"), vrt::appName());
    options.insert(QStringLiteral("BusinessFrom"), businessFrom);
    // For single selection the key is left out rather than set to 0.
    if (multiSelect)
        options.insert(QStringLiteral("AllowMultiSel"), QStringLiteral("1"));

    const std::unique_ptr<ICfdInputBoxProxy> proxy(createCfdInputBoxProxy());
    if (!proxy)
        return QStringList();
    // The options must be in place before exec shows the dialog. The completion is passed empty
    // because the result is taken from the return value.
    proxy->init(0, 0, options, ICfdInputBoxProxy::Options(), 0);
    return proxy->exec(parent, execFlag, ICfdInputBoxProxy::Completion());
}

// isDir is false for a missing path as well as for a plain file, so only an existing directory
// gets through to openUrlEx. A non-local URL is turned away before the disk is touched.
bool VxCefWebViewPrivate::checkFileDialogPath(const QUrl &url)
{
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir()) {
        logWarning(QStringLiteral("checkFileDialogPath: %1 is not a local folder, not opened").arg(vlog::url(url.toString())));
        return false;
    }
    return vqttools::openUrlEx(url);
}
