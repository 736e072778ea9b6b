#include "handler/smart_network.h"

#include "hostapi/vxloggerlite.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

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

std::unique_ptr<QLibrary> loadLibrary()
{
    const Environment env = environment();
    if (!env.switchOn || !env.switchOn())
        return nullptr;
    const QString path = libraryPath(env);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    auto lib = std::make_unique<QLibrary>(QFileInfo(path).absoluteFilePath());
    lib->load();
    return lib;
}

} // namespace

void setEnvironment(const Environment &environment)
{
    std::lock_guard<std::mutex> lock(g_envMutex);
    g_env = environment;
}

QLibrary *library()
{
    static const std::unique_ptr<QLibrary> lib = loadLibrary();
    return lib.get();
}

void *resolveFunction(const char *name, bool loadIfAbsent)
{
    if (!name)
        return nullptr;
    const Environment env = environment();
    if (env.loadedExport) {
        if (void *proc = env.loadedExport(name))
            return proc;
    }
    if (!loadIfAbsent)
        return nullptr;
    QLibrary *lib = library();
    return lib ? reinterpret_cast<void *>(lib->resolve(name)) : nullptr;
}

void *interceptor()
{
    using GetInterceptor = void *(*)();
    auto fn = reinterpret_cast<GetInterceptor>(resolveFunction("GetSmartNetworkInterceptor", true));
    return fn ? fn() : nullptr;
}

} // namespace smartnetwork
