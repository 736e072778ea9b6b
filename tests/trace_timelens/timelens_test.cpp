// The profiling library loader: switches, reference count, missing library,
// scopes and the unload order.

#include "trace/vtimelens.h"

#include "hostsim/testing_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The tests write "switch" and "dir" under this key in HKEY_CURRENT_USER; a different spelling
// here would make the registry cases pass or fail for the wrong reason.
const wchar_t kKey[] = L"SOFTWARE\\Tessarin\\Rezero\\6.0\\plugins\\timelens";
const std::wstring kAppDir = L"C:\\Rezero\\bin";
// Equals kAppDir plus "\timelens.dll", so a load record with this path shows that the directory
// given to acquire() was used.
const std::wstring kAppLibrary = L"C:\\Rezero\\bin\\timelens.dll";

// The counters are atomic because one test drives begin and end from a worker thread while the
// test thread reads them. The strings vector has no such protection; string ids must be taken on
// the test thread.
struct Calls {
    std::atomic<int> init{0};
    std::atomic<int> term{0};
    std::atomic<int> begin{0};
    std::atomic<int> end{0};
    std::atomic<int> callsAfterTerm{0};
    std::atomic<bool> terminated{false};
    // Starts at a value other than zero so that an end call with three zeros can be told from no
    // end call.
    std::atomic<uint32_t> lastEnd{0xffffffffu};
    std::vector<std::string> strings;
} g_calls;

int fakeInit() { ++g_calls.init; return 0; }
// The flag goes up before the count, so a begin or end arriving from then on is entered in
// callsAfterTerm.
int fakeTerm()
{
    g_calls.terminated = true;
    ++g_calls.term;
    return 0;
}
int fakeBegin(uint16_t, uint16_t, uint16_t)
{
    if (g_calls.terminated)
        ++g_calls.callsAfterTerm;
    ++g_calls.begin;
    return 0;
}
int fakeEnd(uint16_t scope, uint16_t name, uint16_t detail)
{
    if (g_calls.terminated)
        ++g_calls.callsAfterTerm;
    // Packs the three ids into one number: scope 1, name 1, detail 2 give 0x01001002. The fields
    // stay apart while name and detail are below 4096 and scope is below 256.
    g_calls.lastEnd = (uint32_t(scope) << 24) ^ (uint32_t(name) << 12) ^ detail;
    ++g_calls.end;
    return 0;
}
// The string is stored before the size is read, so ids start at 1: the first call returns 0x70001,
// which is 1 once cut to 16 bits.
int fakeAddToStrTable(const char *s)
{
    g_calls.strings.push_back(s);
    // Only the low 16 bits are the id.
    return 0x70000 + int(g_calls.strings.size());
}

// Builds the export table for registerLibrary(). Leaving out TimeLensTerm gives a library that
// can't be terminated, which sends the loader down its unload path.
std::map<std::string, FARPROC> fakeExports(bool withTerm = true)
{
    // FARPROC is one common type for functions of unlike signatures. A fake must keep the
    // signature the loader calls it with, since the compiler can't check it past this cast.
    std::map<std::string, FARPROC> e{
        {"TimeLensInit", reinterpret_cast<FARPROC>(&fakeInit)},
        {"PerfLogBegin", reinterpret_cast<FARPROC>(&fakeBegin)},
        {"PerfLogEnd", reinterpret_cast<FARPROC>(&fakeEnd)},
        {"AddToStrTable", reinterpret_cast<FARPROC>(&fakeAddToStrTable)},
    };
    if (withTerm)
        e["TimeLensTerm"] = reinterpret_cast<FARPROC>(&fakeTerm);
    return e;
}

// The loader's state is static and outlives a test object, so each test has to hand back a count
// of zero; the first test expects exactly 1 after one acquire().
class TimeLensTest : public ::testing::Test {
protected:
    void SetUp() override { win32model::resetSystem(); }
    void TearDown() override
    {
        // A loop, because some tests end with a reference still held and a failed ASSERT can leave
        // a test before its own release().
        while (VTimeLensLoader::referenceCount() > 0)
            VTimeLensLoader::release();
    }
};

} // namespace

TEST_F(TimeLensTest, NothingIsLoadedWithoutASwitch)
{
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    EXPECT_EQ(VTimeLensLoader::referenceCount(), 1);
    // An instance exists as soon as a reference is held, whether or not a library was loaded;
    // hasInstance() and isLoaded() are separate answers.
    EXPECT_TRUE(VTimeLensLoader::hasInstance());
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
    // The library is registered and would load, so an empty list means that no attempt was made.
    EXPECT_TRUE(win32model::loadRecords().empty());
    {
        VTimeLensScope scope(1, VTimeLensStrIds{3, 4});
    }
    EXPECT_EQ(g_calls.begin.load(), 0);
    EXPECT_EQ(g_calls.end.load(), 0);
    VTimeLensLoader::release();
    EXPECT_FALSE(VTimeLensLoader::hasInstance());
}

TEST_F(TimeLensTest, CommandLineSwitchLoadsFromTheApplicationDirectoryWhateverTheRegistrySays)
{
    win32model::setCommandLine(L"\"C:\\Rezero\\bin\\rezero.exe\" -TimeLens /other");
    win32model::setRegistryDword(HKEY_CURRENT_USER, kKey, L"switch", 1);
    // Points somewhere else on purpose: the recorded path then tells which source won.
    win32model::setRegistryString(HKEY_CURRENT_USER, kKey, L"dir", L"D:\\elsewhere");
    win32model::registerLibrary(kAppLibrary, fakeExports());

    VTimeLensLoader::acquire(kAppDir);
    ASSERT_EQ(win32model::loadRecords().size(), 1u);
    EXPECT_EQ(win32model::loadRecords()[0].path, kAppLibrary);
    EXPECT_TRUE(VTimeLensLoader::isLoaded());
    EXPECT_EQ(g_calls.init.load(), 1);
    // The registry is not consulted once the command line switches it on.
    EXPECT_TRUE(win32model::registryReads().empty());
}

TEST_F(TimeLensTest, SwitchIsCaseSensitive)
{
    win32model::setCommandLine(L"rezero.exe -timelens");
    // With the library in place and no registry switch set, the lower-case spelling is what keeps
    // it from loading.
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
}

TEST_F(TimeLensTest, CommandLineWithoutApplicationDirectoryUsesTheModuleFolder)
{
    win32model::setCommandLine(L"host.exe -TimeLens");
    win32model::setOwnModuleFileName(L"C:\\Rezero\\addons\\vcef\\vcefwebview.dll");
    win32model::registerLibrary(L"C:\\Rezero\\addons\\vcef\\timelens.dll", fakeExports());
    // With an empty directory, the folder comes from the loader's own module path: the file name
    // is dropped and timelens.dll put in its place.
    VTimeLensLoader::acquire(std::wstring());
    ASSERT_EQ(win32model::loadRecords().size(), 1u);
    EXPECT_EQ(win32model::loadRecords()[0].path, L"C:\\Rezero\\addons\\vcef\\timelens.dll");
    EXPECT_TRUE(VTimeLensLoader::isLoaded());
    // Without an application directory the DLL directory is left alone.
    EXPECT_EQ(win32model::setDllDirectoryCalls(), 0);
}

TEST_F(TimeLensTest, RegistrySwitchWithoutDirectoryLoadsNothing)
{
    win32model::setRegistryDword(HKEY_CURRENT_USER, kKey, L"switch", 1);
    // A usable kAppDir is passed, yet it doesn't stand in for the missing "dir" value as it does
    // for the command line switch.
    VTimeLensLoader::acquire(kAppDir);
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
    EXPECT_TRUE(win32model::loadRecords().empty());
}

TEST_F(TimeLensTest, RegistrySwitchOffLoadsNothingEvenWithADirectory)
{
    win32model::setRegistryDword(HKEY_CURRENT_USER, kKey, L"switch", 0);
    win32model::setRegistryString(HKEY_CURRENT_USER, kKey, L"dir", L"D:\\tl");
    win32model::registerLibrary(L"D:\\tl\\timelens.dll", fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
    EXPECT_TRUE(win32model::loadRecords().empty());
}

TEST_F(TimeLensTest, MissingLibraryLoadsQuietlyAndRestoresTheDllDirectory)
{
    struct Case {
        bool previousSet;
        std::wstring previous;
    };
    // Both earlier states need checking: in Win32, a null DLL directory restores the default
    // search while an empty string alters it, so the set flag is compared as well as the text.
    for (const Case &c : {Case{true, L"C:\\previous"}, Case{false, L""}}) {
        // SetUp() runs once per test, not per case; without this the second case would find two
        // load records.
        win32model::resetSystem();
        win32model::setRegistryDword(HKEY_CURRENT_USER, kKey, L"switch", 1);
        win32model::setRegistryString(HKEY_CURRENT_USER, kKey, L"dir", L"D:\\empty");
        win32model::setDllDirectoryState(c.previousSet, c.previous);
        // A mode other than zero shows that the old value is put back rather than cleared. While
        // loading, exactly 0x8001 is expected, not 0x8005, so the old bit is not carried along.
        SetErrorMode(0x0004);

        VTimeLensLoader::acquire(kAppDir);
        ASSERT_EQ(win32model::loadRecords().size(), 1u);
        const win32model::LoadRecord r = win32model::loadRecords()[0];
        EXPECT_EQ(r.path, L"D:\\empty\\timelens.dll");
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(r.errorMode, 0x8001u) << "no error box while loading";
        EXPECT_TRUE(r.dllDirectorySet);
        EXPECT_EQ(r.dllDirectory, kAppDir);
        EXPECT_EQ(win32model::currentErrorMode(), 0x0004u);
        EXPECT_EQ(win32model::dllDirectorySet(), c.previousSet);
        EXPECT_EQ(win32model::dllDirectory(), c.previous);
        EXPECT_FALSE(VTimeLensLoader::isLoaded());
        // The next case needs a new instance; a further acquire() on a living one doesn't load
        // again.
        VTimeLensLoader::release();
    }
}

TEST_F(TimeLensTest, RelativeDirectoryIsRefusedByTheSystem)
{
    win32model::setRegistryDword(HKEY_CURRENT_USER, kKey, L"switch", 1);
    win32model::setRegistryString(HKEY_CURRENT_USER, kKey, L"dir", L"timelens");
    // Registered under the very path that "dir" yields, so the failure comes from the refusal and
    // not from a missing file.
    win32model::registerLibrary(L"timelens\\timelens.dll", fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    ASSERT_EQ(win32model::loadRecords().size(), 1u);
    EXPECT_TRUE(win32model::loadRecords()[0].refused);
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
}

TEST_F(TimeLensTest, TwoReferencesLoadOnceAndTheLastTerminates)
{
    win32model::setCommandLine(L"x -TimeLens");
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    VTimeLensLoader::acquire(kAppDir);
    EXPECT_EQ(VTimeLensLoader::referenceCount(), 2);
    EXPECT_EQ(win32model::loadRecords().size(), 1u);

    VTimeLensLoader::release();
    // Going from two references to one changes nothing; termination belongs to the step from one
    // to zero.
    EXPECT_TRUE(VTimeLensLoader::isLoaded());
    EXPECT_EQ(g_calls.term.load(), 0);

    VTimeLensLoader::release();
    EXPECT_FALSE(VTimeLensLoader::isLoaded());
    EXPECT_FALSE(VTimeLensLoader::hasInstance());
    EXPECT_EQ(g_calls.term.load(), 1);
    // Terminated, the library stays in the process.
    EXPECT_EQ(win32model::freeLibraryCalls(), 0);
    EXPECT_EQ(win32model::libraryRefCount(kAppLibrary), 1);

    // A later web view looks for the library again.
    VTimeLensLoader::acquire(kAppDir);
    // Records add up: one from the first acquire(), one from this.
    EXPECT_EQ(win32model::loadRecords().size(), 2u);
    EXPECT_TRUE(VTimeLensLoader::isLoaded());
}

TEST_F(TimeLensTest, LibraryWithoutTermIsUnloaded)
{
    win32model::setCommandLine(L"x -TimeLens");
    win32model::registerLibrary(kAppLibrary, fakeExports(false));
    VTimeLensLoader::acquire(kAppDir);
    ASSERT_TRUE(VTimeLensLoader::isLoaded());
    VTimeLensLoader::release();
    EXPECT_EQ(win32model::freeLibraryCalls(), 1);
    EXPECT_EQ(win32model::libraryRefCount(kAppLibrary), 0);
    // Entry points are gone with the library.
    VTimeLensLoader::logBegin(1, 2, 3);
    // fakeBegin still exists in the test program, so a call through a stale pointer would be
    // counted here.
    EXPECT_EQ(g_calls.begin.load(), 0);
}

TEST_F(TimeLensTest, StringIdsAndScopes)
{
    win32model::setCommandLine(L"x -TimeLens");
    VTimeLensStrIds before{0, 0};
    VTimeLensLoader::addToStrTable(before, "A", "");
    EXPECT_EQ(before, VTimeLensStrIds(0, 0)) << "untouched while nothing is loaded";

    // A scope opened before the library is loaded ends with zeros.
    auto *early = new VTimeLensScope(1, VTimeLensStrIds{7, 8});
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    ASSERT_TRUE(VTimeLensLoader::isLoaded());
    // Made with new so that its life can span the load. Its begin reached no library, so its ids 7
    // and 8 are dropped at the end; kept, they would have given 0x01007008.
    delete early;
    EXPECT_EQ(g_calls.begin.load(), 0);
    EXPECT_EQ(g_calls.end.load(), 1);
    EXPECT_EQ(g_calls.lastEnd.load(), 0u);

    VTimeLensStrIds ids{0, 0};
    VTimeLensLoader::addToStrTable(ids, "VxCefWebViewPrivate::handleFaviconMapping", "");
    // One call takes two ids, for the name and for the detail, even when the detail is empty.
    EXPECT_EQ(ids, VTimeLensStrIds(1, 2));
    ASSERT_EQ(g_calls.strings.size(), 2u);
    EXPECT_EQ(g_calls.strings[0], "VxCefWebViewPrivate::handleFaviconMapping");
    EXPECT_EQ(g_calls.strings[1], "");
    {
        VTimeLensScope scope(1, ids);
        EXPECT_EQ(g_calls.begin.load(), 1);
    }
    // One end from the early scope and one from this block.
    EXPECT_EQ(g_calls.end.load(), 2);
    EXPECT_EQ(g_calls.lastEnd.load(), (1u << 24) ^ (1u << 12) ^ 2u);
}

TEST_F(TimeLensTest, FunctionScopeTakesItsIdsOnce)
{
    win32model::setCommandLine(L"x -TimeLens");
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    // Both calls must run the same expansion of the macro, hence the lambda. Two strings are one
    // name and one detail; taking ids on every call would give four.
    auto measured = [] { VTIMELENS_FUNCTION_SCOPE("Measured::run"); };
    measured();
    measured();
    EXPECT_EQ(g_calls.strings.size(), 2u);
    EXPECT_EQ(g_calls.begin.load(), 2);
    EXPECT_EQ(g_calls.end.load(), 2);
}

TEST_F(TimeLensTest, ScopesOnAnotherThreadNeverReachATerminatedLibrary)
{
    win32model::setCommandLine(L"x -TimeLens");
    win32model::registerLibrary(kAppLibrary, fakeExports());
    VTimeLensLoader::acquire(kAppDir);
    ASSERT_TRUE(VTimeLensLoader::isLoaded());

    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            VTimeLensScope scope(1, VTimeLensStrIds{1, 1});
        }
    });
    // Waits until the worker is well into its loop, so that release() meets scopes being opened
    // and closed.
    while (g_calls.begin.load() < 1000)
        std::this_thread::yield();
    VTimeLensLoader::release();
    // Read after release() returned: from here the number must stand still, even for a scope that
    // was open at that moment.
    const int endsAtRelease = g_calls.end.load();
    // Gives the worker time to run more scopes against the terminated library before it is
    // stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    worker.join();

    EXPECT_EQ(g_calls.term.load(), 1);
    EXPECT_EQ(g_calls.callsAfterTerm.load(), 0);
    EXPECT_EQ(g_calls.end.load(), endsAtRelease);
}
