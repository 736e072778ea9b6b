/*
 * Holds process-wide helpers around native windows, an optional plug-in library and memory copies.
 * One hidden window is created on demand and its handle published for lock-free reading. Render
 * widgets are subclassed so that their messages reach an installed router before default handling.
 * The smart-network part looks a function up among the exports the environment offers first and
 * only then in a library loaded once, so the environment has to be set before the first lookup
 * that may load. The guarded copy consults a fault armed by tests before it touches memory.
 */
#include "handler/native_window_helpers.h"

#include "hostapi/vxloggerlite.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

const std::wstring kTag = L"VxCefHandler";
const wchar_t kTempWindowClass[] = L"Client_TempWindow";
constexpr DWORD kTempWindowStyle = 0x02CF0000; // WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, hidden

// The mutex guards g_instance; g_tempWindow repeats that instance's handle as an atomic, so
// windowHandle() needs no lock.
std::mutex g_instanceMutex;
TempWindowWin *g_instance = nullptr;
std::atomic<HWND> g_tempWindow{nullptr};

std::atomic<ChromeRenderWidgetRouter *> g_router{nullptr};
std::atomic<UINT_PTR> g_subclassId{0};

HINSTANCE executableInstance() { return ::GetModuleHandleW(nullptr); }

} // namespace

// --- hidden window -----------------------------------------------------------

HWND CreateTempWindow()
{
    const HINSTANCE instance = executableInstance();
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.lpfnWndProc = &::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = kTempWindowClass;
    if (!::RegisterClassExW(&wc)) {
        // A class registered earlier in the process still serves.
        VxLoggerLite::writeFatal(kTag, (QStringLiteral("TempWindowWin CreateTempWindow RegisterClassExW fail, last error:")
                                        + QString::number(::GetLastError()))
                                           .toStdWString());
    }
    return ::CreateWindowExW(WS_EX_NOACTIVATE, kTempWindowClass, L"", kTempWindowStyle, 0, 0, 1, 1, nullptr, nullptr,
                             instance, nullptr);
}

TempWindowWin::TempWindowWin()
{
    VxLoggerLite::writeInfo(kTag, L"CreateTempWindow");
    m_window = CreateTempWindow();
    if (!m_window) {
        VxLoggerLite::writeFatal(kTag, (QStringLiteral("TempWindowWin CreateTempWindow fail, last error:")
                                        + QString::number(::GetLastError()))
                                           .toStdWString());
    }
}

TempWindowWin::~TempWindowWin()
{
    {
        // The instance and its handle are withdrawn before the window goes, so windowHandle()
        // stops giving it out first. The lock ends with this block because DestroyWindow sends
        // messages synchronously.
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        if (g_instance == this) {
            g_instance = nullptr;
            g_tempWindow.store(nullptr, std::memory_order_release);
        }
    }
    // Windows lets only the thread that created a window destroy it, so the object must be deleted
    // on the thread that constructed it.
    if (m_window)
        ::DestroyWindow(m_window);
}

// Later calls return the existing instance. An instance whose window could not be created is kept
// too: the published handle is then null, and another call does not retry until destroyInstance()
// has run.
TempWindowWin *TempWindowWin::create()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance)
        return g_instance;
    g_instance = new TempWindowWin;
    g_tempWindow.store(g_instance->m_window, std::memory_order_release);
    return g_instance;
}

HWND TempWindowWin::windowHandle() { return g_tempWindow.load(std::memory_order_acquire); }

void TempWindowWin::destroyInstance()
{
    TempWindowWin *instance = nullptr;
    {
        // The lock covers only the read: the destructor takes the same non-recursive mutex, so
        // deleting while holding it would deadlock. With no instance the delete does nothing.
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
    }
    delete instance; // the destructor clears the current instance
}

// --- render-widget subclassing -------------------------------------------------

void setChromeRenderWidgetRouter(ChromeRenderWidgetRouter *router) { g_router.store(router); }

LRESULT ChromeRenderWidgetSubClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                       DWORD_PTR)
{
    // The pointer is read once, so the test and the call use the same router even if another
    // thread replaces it in between.
    if (ChromeRenderWidgetRouter *router = g_router.load()) {
        const HWND parent = ::GetParent(window);
        if (!parent) {
            VxLoggerLite::writeError(kTag, QStringLiteral("ChromeRenderWidgetSubClassProc GetParent fail! ErrorCode %1")
                                               .arg(::GetLastError())
                                               .toStdWString());
        } else {
            router->route(parent, window, message, wParam, lParam);
        }
    }
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(window, &ChromeRenderWidgetSubClassProc, subclassId);
    // Runs with or without a router, and route() returns nothing, so a router can watch a message
    // but not swallow it.
    return ::DefSubclassProc(window, message, wParam, lParam);
}

UINT_PTR subclassChromeRenderWidget(HWND window, const std::wstring &logTag)
{
    if (!window)
        return 0;
    // Ids start at 1, leaving 0 to mean failure; an id whose subclassing fails is not used again.
    const UINT_PTR id = ++g_subclassId;
    VxLoggerLite::writeInfo(logTag, QStringLiteral("SubclassChromeRenderWidget, subclassId %1, subWnd %2")
                                        .arg(static_cast<qulonglong>(id))
                                        .arg(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(window)))
                                        .toStdWString());
    if (!::SetWindowSubclass(window, &ChromeRenderWidgetSubClassProc, id, 0)) {
        VxLoggerLite::writeError(logTag, QStringLiteral("SubclassChromeRenderWidget ::SetWindowSubclass failed! ErrorCode %1")
                                             .arg(::GetLastError())
                                             .toStdWString());
        return 0;
    }
    return id;
}

// --- smart-network library ---------------------------------------------------

namespace smartnetwork {
namespace {

std::mutex g_envMutex;
Environment g_env;

// Returns a copy, so the callbacks run outside the lock and may themselves call setEnvironment().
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
    // fileName() strips any directory part, so "sub/x.dll" differs from "x.dll" and is refused.
    // The backslash is tested separately because Qt treats it as a separator only on Windows.
    if (dir.isEmpty() || file.isEmpty() || !QDir::isAbsolutePath(dir) || QFileInfo(file).fileName() != file
        || file.contains(QLatin1Char('\\'))) {
        // With both values empty nothing is configured, which is not worth an error line.
        if (!dir.isEmpty() || !file.isEmpty())
            VxLoggerLite::writeError(kTag, L"smart network library path refused");
        return QString();
    }
    return dir + QDir::separator() + file;
}

std::unique_ptr<QLibrary> loadLibrary()
{
    const Environment env = environment();
    // A missing switch callback counts as off.
    if (!env.switchOn || !env.switchOn())
        return nullptr;
    const QString path = libraryPath(env);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    auto lib = std::make_unique<QLibrary>(QFileInfo(path).absoluteFilePath());
    // A non-null result means the file was found, not that it loaded; resolve() answers null for a
    // library that cannot be loaded.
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
    // Initialised once, even with concurrent first callers. A null result is kept as well, so
    // switching the feature on later has no effect here.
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
    // Without loadIfAbsent the lookup ends here and never triggers the library load.
    if (!loadIfAbsent)
        return nullptr;
    QLibrary *lib = library();
    return lib ? reinterpret_cast<void *>(lib->resolve(name)) : nullptr;
}

void *interceptor()
{
    using GetInterceptor = void *(*)();
    // The function is looked up and called again on each request; null means it was not found or
    // itself returned null.
    auto fn = reinterpret_cast<GetInterceptor>(resolveFunction("GetSmartNetworkInterceptor", true));
    return fn ? fn() : nullptr;
}

} // namespace smartnetwork

// --- guarded copy ------------------------------------------------------------

namespace {
std::mutex g_faultMutex;
DWORD g_faultCode = 0;
int g_faultTimes = 0;

DWORD takeFault()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (!g_faultCode || g_faultTimes == 0)
        return 0;
    const DWORD code = g_faultCode;
    // Clearing the code with the last counted fault disarms the switch; a negative count skips
    // this and keeps faulting.
    if (g_faultTimes > 0 && --g_faultTimes == 0)
        g_faultCode = 0;
    return code;
}
} // namespace

void simulateGuardedCopyFault(DWORD code, int times)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faultCode = code;
    g_faultTimes = code ? times : 0;
}

bool guardedCopy(void *destination, const void *source, size_t n)
{
    // The fault comes before the size and pointer checks, so even an empty copy consumes one.
    if (const DWORD fault = takeFault()) {
        if (fault == 0xC0000005u || fault == 0xC0000006u)
            return false;
        throw GuardedCopyException{fault};
    }
    if (n == 0)
        return true;
    if (!destination || !source)
        return false;
    // memmove allows the two ranges to overlap.
    std::memmove(destination, source, n);
    return true;
}

