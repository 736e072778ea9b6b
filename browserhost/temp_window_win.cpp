/*
 * Keeps one hidden top-level window for the process and publishes its handle. create() and the
 * destructor change the instance pointer and the published handle together under one mutex, while
 * windowHandle() reads just the atomic copy and takes no lock.
 */
#include "browserhost/temp_window_win.h"

#include "hostapi/vxloggerlite.h"

#include <QString>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const std::wstring kTag = L"VxCefHandler";
const wchar_t kTempWindowClass[] = L"Client_TempWindow";
constexpr DWORD kTempWindowStyle = 0x02CF0000; // WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, hidden

std::mutex g_instanceMutex;
TempWindowWin *g_instance = nullptr;
std::atomic<HWND> g_tempWindow{nullptr};

HINSTANCE executableInstance() { return ::GetModuleHandleW(nullptr); }

} // namespace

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
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // The handle is withdrawn before DestroyWindow runs below, so later callers of
        // windowHandle() get null and not a destroyed window.
        if (g_instance == this) {
            g_instance = nullptr;
            g_tempWindow.store(nullptr, std::memory_order_release);
        }
    }
    // Windows lets only the creating thread destroy a window, so the instance must be deleted on
    // the thread that called create().
    if (m_window)
        ::DestroyWindow(m_window);
}

TempWindowWin *TempWindowWin::create()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // An instance whose window could not be created counts too: it is returned again without a
    // retry, and windowHandle() stays null.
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
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
    }
    // Deleted outside the locked block: the destructor takes the same non-recursive mutex and
    // would deadlock. Without an instance this does nothing.
    delete instance; // the destructor clears the current instance
}
