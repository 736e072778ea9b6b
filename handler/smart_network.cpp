#include "handler/smart_network.h"

#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <string>

namespace {

const std::wstring kTag = L"VxCefHandler";

} // namespace

namespace smartnetwork {
namespace {

std::mutex g_envMutex;
Environment g_env;

Environment environment()
{
    std::lock_guard<std::mutex> lock(g_envMutex);
    return g_env;
}

// The full path of the library in its plug-in folder, or empty when the
// folder is not absolute or the file name carries a directory part.
QString libraryPath(const Environment &env)
{
    const QString dir = env.pluginDirectory ? env.pluginDirectory() : QString();
    const QString file = env.libraryFileName ? env.libraryFileName() : QString();
    if (dir.isEmpty() || file.isEmpty() || !QDir::isAbsolutePath(dir) || QFileInfo(file).fileName() != file
        || file.contains(QLatin1Char('\\'))) {
        if (!dir.isEmpty() || !file.isEmpty())
            VxLoggerLite::writeError(kTag, L"smart network library path refused");
        return QString();
    }
    return dir + QDir::separator() + file;
}

// Loaded by full path; the load's own result is not looked at beyond the
// handle it gives.
HMODULE loadLibrary()
{
    const Environment env = environment();
    if (!env.switchOn || !env.switchOn())
        return nullptr;
    const QString path = libraryPath(env);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    return ::LoadLibraryW(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString().c_str());
}

} // namespace

void setEnvironment(const Environment &environment)
{
    std::lock_guard<std::mutex> lock(g_envMutex);
    g_env = environment;
}

HMODULE library()
{
    // Once per process; the library stays loaded until the process ends.
    static const HMODULE lib = loadLibrary();
    return lib;
}

void *resolveFunction(const char *name, bool loadIfAbsent)
{
    if (!name)
        return nullptr;
    const Environment env = environment();
    void *proc = nullptr;
    if (env.loadedExport && env.loadedExport(name, &proc))
        return proc;
    if (!loadIfAbsent)
        return nullptr;
    const HMODULE lib = library();
    return lib ? reinterpret_cast<void *>(::GetProcAddress(lib, name)) : nullptr;
}

Environment hostEnvironment()
{
    const QString name = QStringLiteral("vsmartnetwork");
    Environment env;
    env.switchOn = [] { return vrt::vcmc::support(QStringLiteral("SmartNetworkSwitch")); };
    env.pluginDirectory = [name] { return vrt::pluginconfig::getPluginPath(name, QString()); };
    env.libraryFileName = [name] { return vrt::getLibFileName(name); };
    env.loadedExport = [name](const char *procName, void **proc) {
        const HMODULE loaded = ::GetModuleHandleW(name.toStdWString().c_str());
        if (!loaded)
            return false;
        *proc = reinterpret_cast<void *>(::GetProcAddress(loaded, procName));
        return true;
    };
    return env;
}

void *interceptor()
{
    using GetInterceptor = void *(*)();
    auto fn = reinterpret_cast<GetInterceptor>(resolveFunction("GetSmartNetworkInterceptor", true));
    return fn ? fn() : nullptr;
}

} // namespace smartnetwork
