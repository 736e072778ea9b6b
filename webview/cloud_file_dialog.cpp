/*
 * Finds a dialog library once per process, checks that it lies in the installation, loads it and
 * hands out its factory function. createCfdInputBoxProxy() asks getCfdInputBoxProxyCreator(),
 * which gets the path from getModulePath() and resolves the export. A step that fails yields an
 * empty path, an empty function or a null object, which the next caller tests for.
 */
#include "webview/cloud_file_dialog.h"

#include "hostapi/jsapiclient.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

namespace {

const QString kLibBaseName = QStringLiteral("vcloudfiledialog");

#if defined(_WIN32)
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

bool liesUnder(const QString &canonicalPath, const QString &folder)
{
    // The added slash keeps sibling names apart: with root "C:/app", "C:/app/x.dll" passes and
    // "C:/app2/x.dll" does not. An empty or nonexistent folder contains nothing.
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && canonicalPath.startsWith(root + QLatin1Char('/'), kPathCase);
}

// The plug-in folder of the library, from the plug-in configuration or else
// the application's plug-in manager.
QString pluginFolder()
{
    QString dir = QDir::toNativeSeparators(vpluginconfig::getPluginPath(kLibBaseName, QString()));
    if (!dir.isEmpty())
        return dir;
    QCoreApplication *app = QCoreApplication::instance();
    VCoreApplication *core = app ? vcoreApp(app) : nullptr;
    VPluginManager *manager = core ? core->getPluginMgr() : nullptr;
    return manager ? QDir::toNativeSeparators(manager->getPluginPath(kLibBaseName, true)) : QString();
}

} // namespace

QString cloudFileDialogLibName()
{
    return vrt::getLibFileName(kLibBaseName);
}

QString VCfdInputBoxModuleUtils::getModulePath()
{
    // Function-local static: one search, also when first calls race.
    static const QString path = findModulePath();
    // An empty result is kept too, so a library added later is not found until the process
    // restarts.
    return path;
}

QString VCfdInputBoxModuleUtils::findModulePath()
{
    const QString lib = cloudFileDialogLibName();
    if (lib.isEmpty())
        return QString();
    QString dir = pluginFolder();
    if (dir.isEmpty())
        return QString();
    const QString root = vrt::dirs::rezeroInstallRoot();
    const QString fw = vrt::dirs::frameworks(QString());
    const QString nativeRoot = QDir::toNativeSeparators(root);
    // True when the plug-in folder is below the installation root but the frameworks folder is
    // not; the folder is then rebuilt under frameworks. With an empty root both prefix tests
    // match, so the folder stays as it was.
    if (dir.startsWith(nativeRoot) && !QDir::toNativeSeparators(fw).startsWith(nativeRoot)) {
        // Add-ons of an installation live below its frameworks folder.
        const QString addon = QDir::toNativeSeparators(QStringLiteral("/addons/%1")).arg(kLibBaseName);
        dir = QDir::toNativeSeparators(fw + vrt::dirs::getPathFlattening(addon));
    }
    const QString candidate = dir + QDir::separator() + lib;
    if (!QFile::exists(candidate))
        return QString();
    // Only a library of the installation is run, whatever the folder says.
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    // Links are already resolved, so one inside the installation that points outside it is
    // refused. The path keeps forward slashes until the return because liesUnder() compares with
    // '/'.
    if (!liesUnder(canonical, root) && !liesUnder(canonical, fw)) {
        VxLoggerLite::writeWarning(L"VCfdInputBoxModuleUtils",
                                   QStringLiteral("cloud file dialog library outside the installation refused: %1")
                                       .arg(vlog::text(QDir::toNativeSeparators(canonical)))
                                       .toStdWString());
        return QString();
    }
    return QDir::toNativeSeparators(canonical);
}

std::function<ICfdInputBoxProxy *()> getCfdInputBoxProxyCreator()
{
    const QString path = VCfdInputBoxModuleUtils::getModulePath();
    if (path.isEmpty())
        return {};
    // Never unloaded: dialog objects and their code may outlive any caller.
    static QLibrary library(path);
    // A failed load is tried again at the next call, with the same path, since getModulePath()
    // keeps its first result.
    if (!library.isLoaded() && !library.load())
        return {};
    const auto create = reinterpret_cast<CreateCfdInputBoxProxyFn>(library.resolve("CreateCfdInputBoxProxy"));
    if (!create)
        return {};
    return create;
}

ICfdInputBoxProxy *createCfdInputBoxProxy()
{
    const std::function<ICfdInputBoxProxy *()> creator = getCfdInputBoxProxyCreator();
    // Calling an empty std::function throws, hence the test.
    return creator ? creator() : nullptr;
}
