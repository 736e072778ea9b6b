#pragma once
// Controls of the simulated cloud file dialog (the stand-in library
// "vcloudfiledialog"), the host's plug-in manager and the engine's
// file-dialog callback. The module never includes this file.

#include "base/export.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct IJSApiCefFileDialogCallback;

namespace hostsim {

// ---- The cloud file dialog library ----

// Copies the stand-in library into folder (empty: the folder
// vrt::pluginconfig::getPluginPath answers for "vcloudfiledialog") under the
// name vrt::getLibFileName gives; the full path, or empty when it failed.
VHOST_API QString installCloudFileDialog(const QString &folder = QString());

// One dialog object made by the library's export, in creation order.
struct CloudDialogRecord {
    bool initCalled = false;
    int initKind = -1;
    int initFlags = -1;
    int initReserved = -1;
    QMap<QString, QString> options;
    QMap<QString, QString> extra;
    bool execCalled = false;
    quintptr parent = 0;
    bool execFlag = false;
    bool completionGiven = false;
    QStringList chosen;  // what exec answered
    bool destroyed = false;
};
// The newest 1,000.
VHOST_API QVector<CloudDialogRecord> cloudDialogRecords();
// Dialog objects made and not yet deleted.
VHOST_API int liveCloudDialogs();
// With a value, exec answers it without showing a dialog; without one
// (the default), exec runs a modal QFileDialog from the options.
VHOST_API void setCloudDialogAnswer(const std::optional<QStringList> &answer);

// ---- The plug-in manager (VCoreApplication::getPluginMgr) ----

VHOST_API void setPluginManagerPresent(bool present);  // default true
// What getPluginPath answers for an installed plug-in (default empty); it
// answers empty when asked for one not installed.
VHOST_API void setPluginManagerPath(const QString &pluginName, const QString &path);
// Plug-in names it was asked for, in call order; the newest 1,000.
VHOST_API QStringList pluginManagerQueries();

// ---- The engine's file-dialog callback ----

struct FileDialogAnswers {
    int continues = 0;
    int cancels = 0;
    int selectedFilter = -1;   // of the last Continue
    QStringList paths;         // of the last Continue
    bool answeredTwice = false;
    int total() const { return continues + cancels; }
};
// A fake callback; the caller owns its one reference.
VHOST_API IJSApiCefFileDialogCallback *newFileDialogCallback();
// The answers a live callback from newFileDialogCallback has had.
VHOST_API FileDialogAnswers fileDialogAnswers(IJSApiCefFileDialogCallback *callback);

} // namespace hostsim
