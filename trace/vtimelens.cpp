/*
 * Loads an optional profiling DLL at run time and forwards named time scopes to it. The first
 * acquire() builds the loader, which picks a folder from the command line or the registry, loads
 * the DLL, stores its entry points in g_exports and then sets g_loaded. Log and string calls hold
 * a LibraryCall mark, check g_loaded and then their own entry point, so a missing export only
 * drops that call. The last release() clears g_loaded, waits for g_inFlight to reach zero and then
 * terminates or unloads the DLL.
 */
#include "trace/vtimelens.h"

#include "platform/win32.h"

#include <atomic>
#include <thread>

namespace {

using PfnVoid = int (*)();
using PfnLog = int (*)(uint16_t, uint16_t, uint16_t);
using PfnAddToStrTable = int (*)(const char *);

// Exports in lookup order.
enum Export {
    // Values index both g_exports and kExportNames, so a new export needs the same position in
    // both lists; ExportCount must stay last because it sizes the arrays.
    TimeLensInit,
    TimeLensTerm,
    TimeLensTermForce,
    PerfLogBegin,
    PerfLogEnd,
    PerfLogBegin2,
    PerfLogEnd2,
    AddToStrTable,
    PerfStubBegin,
    PerfStubEnd,
    TimeLensGetLogFilePath,
    TimeLensGetBeginPerfCount,
    TimeLensSetUIStable,
    ExportCount
};

const char *const kExportNames[ExportCount] = {
    "TimeLensInit",  "TimeLensTerm",  "TimeLensTermForce",      "PerfLogBegin",
    "PerfLogEnd",    "PerfLogBegin2", "PerfLogEnd2",            "AddToStrTable",
    "PerfStubBegin", "PerfStubEnd",   "TimeLensGetLogFilePath", "TimeLensGetBeginPerfCount",
    "TimeLensSetUIStable",
};

const wchar_t kSwitch[] = L"-TimeLens";
const wchar_t kRegistryKey[] = L"SOFTWARE\\Tessarin\\Rezero\\6.0\\plugins\\timelens";
const wchar_t kLibraryFile[] = L"\\timelens.dll";
constexpr UINT kQuietErrorMode = 0x8001; // SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS
constexpr DWORD kMaxPath = 260;

std::atomic<int32_t> g_refCount{0};
VTimeLensLoader *g_instance = nullptr;
// Scopes act only while set. Written before any entry point is cleared and
// after all are stored.
std::atomic<bool> g_loaded{false};
// Calls into the library in progress on any thread; the loader waits for
// them before it terminates or unloads the library.
std::atomic<int> g_inFlight{0};
std::atomic<FARPROC> g_exports[ExportCount];

// Through void (*)(): on Windows FARPROC returns a value, and a cast between
// unrelated function types warns there.
template <class Fn, class Proc>
Fn procAs(Proc proc)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

template <class Fn>
Fn entry(Export e)
{
    return procAs<Fn>(g_exports[e].load(std::memory_order_acquire));
}

// Holds an in-flight mark while the library may be called.
class LibraryCall {
public:
    // The mark is set before g_loaded is read, while the loader's destructor clears g_loaded
    // before it reads g_inFlight. Either the call then sees false, or the destructor sees the mark
    // and waits. Checking first and marking afterwards would let the library go between the two
    // steps.
    LibraryCall() { g_inFlight.fetch_add(1); }
    ~LibraryCall() { g_inFlight.fetch_sub(1); }
    bool loaded() const { return g_loaded.load(); }
};

// Its address lies in the module this code is linked into, which lets the lookup below find that
// module, be it a DLL or the executable.
void anchor() {}

std::wstring ownModuleDirectory()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &self))
        return std::wstring();
    WCHAR name[kMaxPath] = {};
    const DWORD n = GetModuleFileNameW(self, name, kMaxPath);
    if (n == 0)
        return std::wstring();
    std::wstring file(name, n < kMaxPath ? n : kMaxPath - 1);
    const size_t slash = file.rfind(L'\\');
    return slash == std::wstring::npos ? file : file.substr(0, slash);
}

DWORD readSwitch()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (SHGetValueW(HKEY_CURRENT_USER, kRegistryKey, L"switch", nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

std::wstring readDirectory()
{
    WCHAR buffer[kMaxPath] = {};
    DWORD size = sizeof(buffer);
    if (SHGetValueW(HKEY_CURRENT_USER, kRegistryKey, L"dir", nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::wstring();
    // The size comes back in bytes and counts the terminator: "C:\tl" gives 12 bytes, so 6
    // characters, and the loop trims that to 5.
    size_t chars = size / sizeof(WCHAR);
    if (chars > kMaxPath)
        chars = kMaxPath;
    while (chars > 0 && buffer[chars - 1] == L'\0')
        --chars;
    return std::wstring(buffer, chars);
}

} // namespace

void VTimeLensLoader::acquire(const std::wstring &applicationDirectory)
{
    if (g_refCount.fetch_add(1) + 1 == 1)
        g_instance = new VTimeLensLoader(applicationDirectory);
}

void VTimeLensLoader::release()
{
    if (g_refCount.fetch_sub(1) - 1 == 0) {
        VTimeLensLoader *loader = g_instance;
        // Cleared first, so hasInstance() is already false while the destructor waits and
        // terminates the library.
        g_instance = nullptr;
        delete loader;
    }
}

bool VTimeLensLoader::isLoaded() { return g_loaded.load(); }
int VTimeLensLoader::referenceCount() { return g_refCount.load(); }
bool VTimeLensLoader::hasInstance() { return g_instance != nullptr; }

VTimeLensLoader::VTimeLensLoader(const std::wstring &applicationDirectory)
{
    std::wstring directory;
    const LPCWSTR commandLine = GetCommandLineW();
    // The command line wins over the registry switch; the registry's dir value is read only in the
    // second case.
    if (commandLine && std::wstring(commandLine).find(kSwitch) != std::wstring::npos)
        directory = applicationDirectory.empty() ? ownModuleDirectory() : applicationDirectory;
    else if (readSwitch() != 0)
        directory = readDirectory();
    if (directory.empty())
        return;

    m_module.path = directory + kLibraryFile;
    if (!load(applicationDirectory))
        return;

    // Entry points are stored before g_loaded becomes true, so a call that sees the flag also sees
    // them. An export the DLL lacks is stored as null, and entry() hands that null to the caller's
    // test.
    for (int e = 0; e < ExportCount; ++e)
        g_exports[e].store(GetProcAddress(static_cast<HMODULE>(m_module.handle), kExportNames[e]),
                           std::memory_order_release);
    g_loaded.store(true);
    if (auto init = entry<PfnVoid>(TimeLensInit))
        init();
}

bool VTimeLensLoader::load(const std::wstring &applicationDirectory)
{
    // While the library loads, its own dependencies are searched in the
    // application directory too.
    // Looked up by name; <windows.h> has no pointer types for them.
    using GetDllDirectoryFn = DWORD (*)(DWORD bufferLength, LPWSTR buffer);
    using SetDllDirectoryFn = BOOL (*)(LPCWSTR pathName);
    GetDllDirectoryFn getDllDirectory = nullptr;
    SetDllDirectoryFn setDllDirectory = nullptr;
    HMODULE kernel32 = nullptr;
    if (!applicationDirectory.empty()
        && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"Kernel32.dll", &kernel32)) {
        getDllDirectory = procAs<GetDllDirectoryFn>(GetProcAddress(kernel32, "GetDllDirectoryW"));
        setDllDirectory = procAs<SetDllDirectoryFn>(GetProcAddress(kernel32, "SetDllDirectoryW"));
    }
    // The DLL directory belongs to the whole process, so the old one is saved here and put back
    // straight after the load.
    std::wstring savedDirectory;
    const bool changeDirectory = setDllDirectory != nullptr;
    if (changeDirectory) {
        if (getDllDirectory) {
            WCHAR saved[kMaxPath] = {};
            const DWORD n = getDllDirectory(kMaxPath, saved);
            if (n > 0 && n < kMaxPath)
                savedDirectory.assign(saved, n);
        }
        setDllDirectory(applicationDirectory.c_str());
    }

    // The error mode is process-wide as well; it is changed only around the load, so that a
    // missing file or dependency fails without a message box.
    const UINT previousMode = SetErrorMode(kQuietErrorMode);
    HMODULE module = LoadLibraryW(m_module.path.c_str());
    SetErrorMode(previousMode);

    // Null brings back the default search order; an empty string would instead take the current
    // directory out of it.
    if (changeDirectory)
        setDllDirectory(savedDirectory.empty() ? nullptr : savedDirectory.c_str());

    m_module.handle = module;
    return module != nullptr;
}

VTimeLensLoader::~VTimeLensLoader()
{
    // New calls must be turned away before the wait, or the count might not settle at zero. Must
    // not run inside a library call on the same thread, whose own mark would keep the loop going.
    g_loaded.store(false);
    // A scope on another thread may be inside the library right now.
    while (g_inFlight.load() != 0)
        std::this_thread::yield();

    if (auto term = entry<PfnVoid>(TimeLensTerm)) {
        term();
        // The library stays in the process once it has run.
        m_module.handle = nullptr;
        m_module.path.clear();
        return;
    }
    // Without a TimeLensTerm export the DLL is unloaded, so the stored addresses are dropped
    // below.
    if (m_module.handle) {
        FreeLibrary(static_cast<HMODULE>(m_module.handle));
        m_module.handle = nullptr;
    }
    for (auto &e : g_exports)
        e.store(nullptr, std::memory_order_release);
}

void VTimeLensLoader::addToStrTable(VTimeLensStrIds &ids, const char *name, const char *detail)
{
    LibraryCall call;
    if (!call.loaded())
        return;
    if (auto add = entry<PfnAddToStrTable>(AddToStrTable)) {
        ids.first = uint16_t(add(name ? name : ""));
        ids.second = uint16_t(add(detail ? detail : ""));
    }
}

void VTimeLensLoader::logBegin(uint16_t scopeId, uint16_t nameId, uint16_t detailId)
{
    LibraryCall call;
    if (!call.loaded())
        return;
    if (auto begin = entry<PfnLog>(PerfLogBegin))
        begin(scopeId, nameId, detailId);
}

void VTimeLensLoader::logEnd(uint16_t scopeId, uint16_t nameId, uint16_t detailId)
{
    LibraryCall call;
    if (!call.loaded())
        return;
    if (auto end = entry<PfnLog>(PerfLogEnd))
        end(scopeId, nameId, detailId);
}

VTimeLensScope::VTimeLensScope(uint16_t scopeId, const VTimeLensStrIds &ids)
{
    // An early exit that leaves the ids at 0; logBegin() checks again under its in-flight mark,
    // which is what holds the library during the call.
    if (!VTimeLensLoader::isLoaded())
        return;
    m_scopeId = scopeId;
    m_nameId = ids.first;
    m_detailId = ids.second;
    VTimeLensLoader::logBegin(m_scopeId, m_nameId, m_detailId);
}

VTimeLensScope::~VTimeLensScope()
{
    if (VTimeLensLoader::isLoaded())
        VTimeLensLoader::logEnd(m_scopeId, m_nameId, m_detailId);
}
