/*
 * These GoogleTest cases exercise an in-process model of the Win32 window, message, input, brush,
 * registry and token calls. Tests drive it through ordinary Win32 functions and use the win32model
 * functions to inject failures, set state and read back records. Window procedures and subclass
 * callbacks append to the shared g_seen list, so the exact order of delivery can be compared. The
 * list also collects creation and destruction messages, so a test clears it just before the step
 * it measures. Window tests start from a reset model with one registered class, while the system
 * tests restore the state they change themselves.
 */
#include "hostsim/testing_win32.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every message a test window or subclass sees, tagged by who saw it.
std::vector<std::string> g_seen;

LRESULT recordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Records before handing the message on, so anything sent during default handling is listed
    // after the message that caused it.
    g_seen.push_back("proc:" + std::to_string(m));
    return DefWindowProcW(h, m, w, l);
}

LRESULT subclassA(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    // The entry precedes DefSubclassProc, which runs the rest of the chain. Without that call
    // neither older subclasses nor the window procedure would see the message.
    g_seen.push_back("A:" + std::to_string(m));
    return DefSubclassProc(h, m, w, l);
}

// The tag carries the id and reference data, so the log shows which registration ran and whether
// its data was replaced.
LRESULT subclassB(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR ref)
{
    g_seen.push_back("B" + std::to_string(id) + "/" + std::to_string(ref) + ":" + std::to_string(m));
    return DefSubclassProc(h, m, w, l);
}

// Returns 0 when registration is refused, leaving the reason in the last error.
ATOM registerClass(const wchar_t *name, WNDPROC proc = &recordingProc)
{
    WNDCLASSEXW wc;
    // Fields not set below must be zero, or they would hold stray stack values. The null
    // background brush is relied on by the class background test.
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

// Returns null on failure. The child sits at its parent's origin, 10 by 10, and the named class
// must already be registered.
HWND createChild(HWND parent, const wchar_t *cls = L"TestWindow")
{
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}

class WindowModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32model::reset();
        g_seen.clear();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // the class.
        ASSERT_NE(registerClass(L"TestWindow"), 0);
    }
    void TearDown() override { win32model::reset(); }
};

} // namespace

TEST_F(WindowModel, ClassRegistersOnceAndRefusesBadRecords)
{
    // Class names ignore case, so this collides with the TestWindow class that SetUp registered.
    EXPECT_EQ(registerClass(L"testwindow"), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    // With 64-bit pointers the record takes 80 bytes, so a size of 48 marks it as malformed even
    // though its other fields are usable.
    wc.cbSize = 48;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"Other";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(CreateWindowExW(0, L"Missing", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // WS_CHILD needs a parent, and none is given here.
    EXPECT_EQ(CreateWindowExW(0, L"TestWindow", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

    HWND w = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // The live window w keeps its class registered.
    EXPECT_FALSE(UnregisterClassW(L"TestWindow", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    wchar_t name[8];
    // The buffer length includes the terminator: 8 places hold 7 characters, so the ten-letter
    // name is cut to TestWin and the result is 7.
    EXPECT_EQ(GetClassNameW(w, name, 8), 7);
    EXPECT_STREQ(name, L"TestWin");
}

TEST_F(WindowModel, SubclassChainRunsNewestFirstThenTheProcedureAndIsUnhooked)
{
    HWND w = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // A is installed before B, so B, being newer, runs first when a message arrives.
    ASSERT_TRUE(SetWindowSubclass(w, &subclassA, 1, 0));
    ASSERT_TRUE(SetWindowSubclass(w, &subclassB, 7, 42));
    ASSERT_TRUE(SetWindowSubclass(w, &subclassB, 7, 43)); // same pair: new data, same place
    g_seen.clear();
    SendMessageW(w, WM_USER, 0, 0);
    // WM_USER is 1024. B appears once with 43, which shows that the second call replaced 42
    // instead of adding another link.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"B7/43:1024", "A:1024", "proc:1024"}));

    ASSERT_TRUE(RemoveWindowSubclass(w, &subclassB, 7));
    // The callback and id pair is already gone, so a second removal reports failure.
    EXPECT_FALSE(RemoveWindowSubclass(w, &subclassB, 7));
    g_seen.clear();
    SendMessageW(w, WM_USER, 0, 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A:1024", "proc:1024"}));

    HWND child = createChild(w);
    ASSERT_NE(child, nullptr);
    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(w));
    // 2 is WM_DESTROY and 130 is WM_NCDESTROY. The first goes from parent to child, the second
    // from child to parent: w through A and its procedure, the child twice, then w again through
    // both. The child has no subclass, so only its procedure logs.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"A:2", "proc:2", "proc:2", "proc:130", "A:130", "proc:130"}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(child));
    // Asking IsWindow about a dead handle leaves the last error alone, whereas sending to one sets
    // it.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(SendMessageW(w, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

TEST_F(WindowModel, QtNativeIdIsAdoptedAsForeignTopLevelWindow)
{
    QWidget widget;
    // winId() makes Qt create the native window if there is none yet, which gives the model a
    // handle it did not make.
    const HWND foreign = reinterpret_cast<HWND>(widget.winId());
    ASSERT_NE(foreign, nullptr);
    // This must come before IsWindow: reading the record does not adopt the handle, but asking
    // IsWindow about it does.
    EXPECT_FALSE(win32model::window(foreign).exists);
    EXPECT_TRUE(IsWindow(foreign));
    const auto record = win32model::window(foreign);
    EXPECT_TRUE(record.foreign);
    EXPECT_EQ(record.parent, nullptr);
    EXPECT_EQ(win32model::foreignWindowCount(), 1);

    HWND child = createChild(foreign);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), foreign);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), foreign);
    EXPECT_EQ(GetWindow(foreign, GW_CHILD), child);
    // Adopted windows have their own count, so only the child is live here.
    EXPECT_EQ(win32model::liveWindowCount(), 1);

    // A destroyed model window is never taken for a foreign one.
    DestroyWindow(child);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(win32model::foreignWindowCount(), 1);
}

// The model's window for a Qt native id goes when Qt destroys that native
// window, with the model's windows inside it, whichever thread adopted it.
TEST_F(WindowModel, AdoptedWindowGoesWithItsQtWindow)
{
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        auto widget = std::make_unique<QWidget>();
        const HWND foreign = reinterpret_cast<HWND>(widget->winId());
        HWND child = nullptr;
        // Creating the child under the unknown handle is what adopts it, on whichever thread runs
        // this. The join below finishes the write to child before it is read.
        const auto adopt = [&] { child = createChild(foreign); };
        if (otherThread)
            std::thread(adopt).join();
        else
            adopt();
        QCoreApplication::processEvents();  // an adoption elsewhere is tied on the Qt thread
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetParent(child), foreign);
        EXPECT_EQ(win32model::foreignWindowCount(), 1);

        g_seen.clear();
        // Destroying the widget takes its native window along, and the checks below follow from
        // that alone.
        widget.reset();
        EXPECT_EQ(win32model::foreignWindowCount(), 0);
        EXPECT_FALSE(IsWindow(child));
        EXPECT_FALSE(IsWindow(foreign));  // gone, not adopted again
        EXPECT_EQ(win32model::liveWindowCount(), 0);
        // Both entries come from the child, since the Qt window does not use the recording
        // procedure.
        EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:" + std::to_string(WM_DESTROY),
                                                    "proc:" + std::to_string(WM_NCDESTROY)}));
    }
}

// Handles nobody made stay adopted: the model cannot tell them from a Qt
// window of another thread.
TEST_F(WindowModel, HandleUnknownToQtStaysAdopted)
{
    const HWND invented = reinterpret_cast<HWND>(uintptr_t(0x4242));
    EXPECT_TRUE(IsWindow(invented));
    // Gives any work queued by the adoption a chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(win32model::foreignWindowCount(), 1);
}

TEST_F(WindowModel, InjectedFailuresCarryTheirErrorOnceOrAlways)
{
    HWND a = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND b = createChild(a);
    HWND c = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // The failure is used up by one call. The next SetParent returns a as the old parent, which
    // also proves that the refused call did not move b.
    win32model::failCall("SetParent", ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetParent(b, c), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetParent(b, c), a);
    EXPECT_EQ(GetParent(b), c);

    win32model::failCallAlways("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY);
    for (int i = 0; i < 3; ++i) {
        // Clearing the error each round shows that every failed call sets it anew.
        SetLastError(0);
        EXPECT_EQ(createChild(a), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
    win32model::clearFailures();
    EXPECT_NE(createChild(a), nullptr);
    // Calls made to fail are counted too: one refused and one completed make 2. The check has to
    // precede the SetParent call below.
    EXPECT_EQ(win32model::callCount("SetParent"), 2);

    // Re-parenting into one's own descendant is refused.
    EXPECT_EQ(SetParent(c, b), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowModel, GeometryZOrderAndMessageOnlyParent)
{
    HWND top = CreateWindowExW(0, L"TestWindow", L"", WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND first = createChild(top);
    HWND second = createChild(top);
    EXPECT_EQ(GetWindow(top, GW_CHILD), second); // new windows go on top
    // Without SWP_NOZORDER the HWND_TOP argument counts, so first moves above second as well as
    // being placed and sized.
    ASSERT_TRUE(SetWindowPos(first, HWND_TOP, 5, 6, 70, 80, SWP_NOACTIVATE));
    EXPECT_EQ(GetWindow(top, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    RECT r;
    ASSERT_TRUE(GetWindowRect(first, &r));
    // Window rectangles are in screen coordinates: the parent's 100, 50 plus 5, 6 gives 105, 56,
    // and adding the size 70 by 80 gives 175, 136.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{105, 56, 175, 136}));
    ASSERT_TRUE(GetClientRect(first, &r));
    // Client coordinates start at zero, so the right edge equals the width.
    EXPECT_EQ(r.right, 70);

    g_seen.clear();
    ASSERT_TRUE(SetWindowPos(second, nullptr, 0, 0, 20, 30, SWP_NOMOVE | SWP_NOZORDER));
    // 70 and 71 are WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, and 5 is WM_SIZE. No WM_MOVE
    // appears, as SWP_NOMOVE keeps the position.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:70", "proc:71", "proc:5"}));
    // The model's record is relative to the parent: 0 plus 30 is 30, where the screen position
    // would be 80.
    EXPECT_EQ(win32model::window(second).rect.bottom, 30);
    EXPECT_EQ(win32model::window(second).lastPosFlags, SWP_NOMOVE | SWP_NOZORDER);

    ASSERT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOP, 0, 0, 1, 1, 0));

    EXPECT_TRUE(IsWindowVisible(first));
    // A window under HWND_MESSAGE is not visible even though it keeps its own WS_VISIBLE style.
    ASSERT_NE(SetParent(first, HWND_MESSAGE), nullptr);
    EXPECT_TRUE(win32model::window(first).messageOnly);
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(GetParent(first), nullptr);
    // The previous parent comes back non-null here, although GetParent has just reported none.
    ASSERT_NE(SetParent(first, top), nullptr);
    EXPECT_TRUE(IsWindowVisible(first));
    // Visibility depends on the ancestors as well. Hiding top leaves the style of first unchanged,
    // as the old value returned below confirms.
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(first));

    EXPECT_EQ(SetWindowLongPtrW(first, GWL_STYLE, WS_CHILD), static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE), static_cast<LONG_PTR>(WS_CHILD));
    // An unknown index returns 0, which can also be a real value, so the last error tells the two
    // apart.
    EXPECT_EQ(GetWindowLongPtrW(first, 1234), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowModel, PropertiesFocusPostedMessagesAndInput)
{
    HWND a = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND b = createChild(a);
    int value = 0;
    ASSERT_TRUE(SetPropW(a, L"SubOwned", &value));
    EXPECT_EQ(GetPropW(a, L"SubOwned"), &value);
    EXPECT_EQ(RemovePropW(a, L"SubOwned"), &value);
    EXPECT_EQ(GetPropW(a, L"SubOwned"), nullptr);

    g_seen.clear();
    // SetFocus returns the window that had focus before, which is none at first and then b.
    EXPECT_EQ(SetFocus(b), nullptr);
    EXPECT_EQ(SetFocus(a), b);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(GetActiveWindow(), a);
    // 7 is WM_SETFOCUS and 8 is WM_KILLFOCUS: b gains focus, then loses it before a gains it.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:7", "proc:8", "proc:7"}));

    g_seen.clear();
    ASSERT_TRUE(PostMessageW(b, WM_USER + 1, 0, 0));
    // Posting only queues the message; the procedure runs when deliverPostedMessages is called.
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(win32model::postedMessageCount(), 1);
    EXPECT_EQ(win32model::deliverPostedMessages(), 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:1025"}));
    PostMessageW(b, WM_USER + 1, 0, 0);
    // Destroying a also destroys its child b, so the message still queued for b is dropped and
    // nothing is delivered. The focus that a held is cleared.
    DestroyWindow(a);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(win32model::deliverPostedMessages(), 0);

    win32model::setCursorPos(POINT{-5, 7});
    // The high bit means the key is down. This setting feeds GetKeyState only, so GetAsyncKeyState
    // still answers 0.
    win32model::setKeyState(VK_CONTROL, static_cast<SHORT>(0x8000));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, -5);
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    SetCursorPos(3, 4);
    GetCursorPos(&p);
    EXPECT_EQ(p.y, 4);
}

TEST_F(WindowModel, LastErrorAndDpiAwarenessArePerThread)
{
    SetLastError(77);
    DWORD other = 1;
    // A new thread starts with error 0 instead of 77, and the 5 it sets does not reach this
    // thread. Joining first makes reading other well defined.
    std::thread([&] { other = GetLastError(); SetLastError(5); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 77u);

    using SetFn = DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<SetFn>(platformUser32Proc("SetThreadDpiAwarenessContext"));
    ASSERT_NE(set, nullptr);
    // The setter returns the previous context, so this also pins down the default for a thread.
    EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_UNAWARE), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    EXPECT_EQ(win32model::threadDpiAwareness(), DPI_AWARENESS_CONTEXT_UNAWARE);
    DPI_AWARENESS_CONTEXT seenByOther = nullptr;
    std::thread([&] { seenByOther = win32model::threadDpiAwareness(); }).join();
    EXPECT_EQ(seenByOther, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // 42 is no known context. The call refuses it with null, which a successful call would not
    // return.
    EXPECT_EQ(set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(42))), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platformUser32Proc("MessageBoxW"), nullptr);
    // Makes the lookup answer null for a function it found earlier, so callers can be tested
    // without it.
    win32model::setDpiFunctionsAvailable(false);
    EXPECT_EQ(platformUser32Proc("SetThreadDpiAwarenessContext"), nullptr);
}

TEST_F(WindowModel, BrushesAndClassBackground)
{
    HWND w = CreateWindowExW(0, L"TestWindow", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_EQ(win32model::liveBrushCount(), 1);
    // Returns the previous background, which is 0 because registerClass zeroed the record.
    EXPECT_EQ(SetClassLongPtrW(w, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(red)), 0u);
    // RGB keeps red in the lowest byte, so pure red reads as 0xff.
    EXPECT_EQ(win32model::brushColour(win32model::classBackground(L"TestWindow")), 0xff);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));
    // Deleting a stock brush reports success but has no effect: its colour can still be read, and
    // it is not in the live count.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(win32model::brushColour(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0xffffff);
    EXPECT_EQ(win32model::liveBrushCount(), 0);
}

// Registry reads and library loads are recorded for tests to read, the
// newest 1,000 of each, so a long run does not grow with them.
TEST(SystemRecords, KeepTheNewestThousand)
{
    win32model::resetSystem();
    for (int i = 0; i < 1500; ++i) {
        const std::wstring name = L"v" + std::to_wstring(i);
        DWORD size = 0;
        SHGetValueW(HKEY_CURRENT_USER, L"Software\\Churn", name.c_str(), nullptr, nullptr, &size);
        LoadLibraryW((L"bare" + std::to_wstring(i) + L".dll").c_str());
    }
    const std::vector<std::wstring> reads = win32model::registryReads();
    ASSERT_EQ(reads.size(), 1000u);
    // Of 1,500 reads the first 500 are dropped, so the oldest one kept is number 500. Including
    // the backslash in the comparison makes the whole value name match, not just its ending.
    EXPECT_EQ(reads.front().substr(reads.front().size() - 5), L"\\v500");
    EXPECT_EQ(reads.back().substr(reads.back().size() - 6), L"\\v1499");
    const std::vector<win32model::LoadRecord> loads = win32model::loadRecords();
    ASSERT_EQ(loads.size(), 1000u);
    EXPECT_EQ(loads.front().path, L"bare500.dll");
    EXPECT_EQ(loads.back().path, L"bare1499.dll");
    win32model::resetSystem();
}

TEST_F(WindowModel, EnablingThreadsJournalAndDefaultAnswers)
{
    HWND top = CreateWindowExW(0, L"TestWindow", L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_FALSE(EnableWindow(top, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, TRUE));  // was disabled
    EXPECT_TRUE(IsWindowEnabled(top));

    // The window keeps its creating thread; sends from another are counted.
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(top, &process), GetCurrentThreadId());
    EXPECT_EQ(process, 1u);
    // This send counts as foreign because it comes from a thread other than the window's creator.
    // The one after the join does not, so the total stays 1.
    std::thread other([top] { SendMessageW(top, WM_USER, 0, 0); });
    other.join();
    SendMessageW(top, WM_USER, 0, 0);
    EXPECT_EQ(win32model::foreignThreadSends(top), 1);

    // The journal has the calls that change windows, in order.
    win32model::clearCallJournal();
    SetWindowPos(top, HWND_TOP, 1, -2, 3, 4, SWP_NOACTIVATE);
    ShowWindow(top, SW_HIDE);
    EnableWindow(top, FALSE);
    SetCursorPos(-5, 6);
    // Handle values can differ between runs, so the expected text is built from this one, in
    // decimal as the journal writes it.
    const std::string t = std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(top)));
    // HWND_TOP and SW_HIDE are written as 0, and the flags in hexadecimal, SWP_NOACTIVATE being
    // 0x10.
    EXPECT_EQ(win32model::callJournal(), (std::vector<std::string>{"SetWindowPos " + t + " 0 1 -2 3 4 0x10",
                                                                   "ShowWindow " + t + " 0", "EnableWindow " + t + " 0",
                                                                   "SetCursorPos -5 6"}));

    EXPECT_EQ(DefWindowProcW(top, WM_USER + 1, 0, 0), 0);
    // Replaces the default answer of 0 for this message number.
    win32model::setDefWindowProcAnswer(WM_USER + 1, 9);
    EXPECT_EQ(DefWindowProcW(top, WM_USER + 1, 0, 0), 9);

    EXPECT_EQ(platformWindowsVersion(), 0xC0);
    win32model::setWindowsVersion(0xB0);
    EXPECT_EQ(platformWindowsVersion(), 0xB0);
    DestroyWindow(top);
}

// Only the Administrators group's identifier, freed or not, answers the
// switch a test sets.
TEST(SystemModel, TokenMembershipOfTheAdministratorsGroup)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // Differs from the NT authority only in its last byte, 1 instead of 5.
    SID_IDENTIFIER_AUTHORITY world = {{0, 0, 0, 0, 0, 1}};
    // Each row after the first changes one part of the Administrators identifier, so a match on
    // the remaining parts alone would be caught. With a count of 1, the second number is not part
    // of the identifier.
    const struct {
        const char *name;
        SID_IDENTIFIER_AUTHORITY *authority;
        BYTE count;
        DWORD second;
        bool member;
    } cases[] = {
        {"administrators", &nt, 2, DOMAIN_ALIAS_RID_ADMINS, true},
        {"users", &nt, 2, 0x221, false},
        {"one sub-authority", &nt, 1, DOMAIN_ALIAS_RID_ADMINS, false},
        {"other authority", &world, 2, DOMAIN_ALIAS_RID_ADMINS, false},
    };
    for (const bool admin : {false, true}) {
        win32model::setUserIsAdmin(admin);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            PSID sid = nullptr;
            ASSERT_TRUE(AllocateAndInitializeSid(c.authority, c.count, SECURITY_BUILTIN_DOMAIN_RID, c.second, 0, 0,
                                                 0, 0, 0, 0, &sid));
            EXPECT_EQ(win32model::liveSidCount(), 1);
            // 2 is neither TRUE nor FALSE, so the check below also proves that the call wrote its
            // answer.
            BOOL member = 2;
            ASSERT_TRUE(CheckTokenMembership(nullptr, sid, &member));
            // TRUE is expected only for the first row in the second pass, when the switch is on.
            EXPECT_EQ(member, admin && c.member ? TRUE : FALSE);
            EXPECT_EQ(FreeSid(sid), nullptr);
            EXPECT_EQ(win32model::liveSidCount(), 0);
            // A freed identifier makes the call itself fail, which is different from succeeding
            // with the answer FALSE.
            EXPECT_FALSE(CheckTokenMembership(nullptr, sid, &member));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SID));
        }
    }
    win32model::failCall("AllocateAndInitializeSid", 8);
    PSID sid = nullptr;
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                          0, 0, &sid));
    EXPECT_EQ(GetLastError(), 8u);
    // A failed allocation must leave nothing to free, so the live count stays 0.
    EXPECT_EQ(win32model::liveSidCount(), 0);
    // No fixture resets the model here, so the switch and failures are put back by hand to keep
    // them from reaching later tests.
    win32model::setUserIsAdmin(false);
    win32model::clearFailures();
}
