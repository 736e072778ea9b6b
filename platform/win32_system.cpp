/*
 * Answers Win32 calls for the command line, registry, library loading, module names, SIDs and
 * ShellExecuteW from memory on systems other than Windows. Most calls work on one SystemState
 * under its mutex; the system directory and the table of live SIDs have a mutex each. Tests
 * prepare the state through the win32model functions, run code that makes the calls, then read
 * back the newest registry reads, loads and shell calls. resetSystem() restores the defaults
 * between tests, but leaves live SIDs and the administrator flag as they are.
 */
#include "platform/win32.h"

#if !defined(_WIN32)

#include "platform/testing_system.h"
#include "platform/bounded_records.h"
#include "platform/win32_window_table.h"

#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Registry keys, value names and module names are compared in this form, so each must be lowered
// both when stored and when looked up.
std::wstring lowered(const std::wstring &s)
{
    std::wstring out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return out;
}

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The handle is assigned on the first load and kept after the last FreeLibrary(). Whether a
// library is loaded is therefore told by refCount > 0, not by a non-null handle.
struct Library {
    std::map<std::string, FARPROC> exports;
    HMODULE handle = nullptr;
    int refCount = 0;
};

// Model-owned Kernel32 exports.
DWORD modelGetDllDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL modelSetDllDirectoryW(LPCWSTR pathName);

// These handles are only compared, not dereferenced. All three lie below kFirstLibraryHandle, so
// they cannot clash with those LoadLibraryW() hands out.
const HMODULE kKernel32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7ff00000u));
const HMODULE kOwnModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7ff10000u));
const HMODULE kUser32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7ff18000u));
const wchar_t kSystemDirectory[] = L"C:\\Windows\\System32";

#if !defined(VPLATFORM_USER32_LIB) || !defined(VPLATFORM_USER32_OLD_LIB)
#error "VPLATFORM_USER32_LIB and VPLATFORM_USER32_OLD_LIB name the built User32 stand-ins"
#endif

// What GetSystemDirectoryW answers; a test may point it at a real folder.
std::mutex g_systemDirectoryMutex;
std::wstring g_systemDirectory = kSystemDirectory;
const uintptr_t kFirstLibraryHandle = 0x7ff20000u;

// Shared by all threads and to be touched only with the mutex held. The mutex is recursive, so a
// function that holds it may call another one that locks it again.
struct SystemState {
    std::recursive_mutex mutex;
    std::wstring commandLine;
    // Starts with a terminator, so GetCommandLineW() gives a valid empty string before a test sets
    // anything.
    std::vector<wchar_t> commandLineBuffer{L'\0'};
    // root -> lowered key -> value name (lowered) -> value
    std::map<uintptr_t, std::map<std::wstring, std::map<std::wstring, RegValue>>> registry;
    std::map<uintptr_t, std::wstring> openKeys; // handle -> "root|key"
    // This counter and nextLibraryHandle keep running through resetSystem(), so a handle left over
    // from an earlier test does not match a new key or library.
    uintptr_t nextKey = 0x1000;
    std::vector<std::wstring> registryReads;
    std::vector<win32model::ShellExecuteRecord> shellCalls;
    intptr_t shellResult = 42;
    std::map<std::wstring, Library> libraries; // by exact full path
    uintptr_t nextLibraryHandle = kFirstLibraryHandle;
    std::vector<win32model::LoadRecord> loads;
    int freeCalls = 0;
    bool dllDirectoryExports = true;
    bool dllDirectorySet = false;
    std::wstring dllDirectory;
    int setDllDirectoryCalls = 0;
    UINT errorMode = 0;
    bool ownNameSet = false;
    std::wstring ownName;
    bool ownLookupFails = false;
    // The address last passed to GetModuleHandleExW() with the from-address flag.
    // GetModuleFileNameW() needs it to find the real file of this module.
    const void *ownAddress = nullptr;
};

// The static is built on first use, so the state is ready even when called during start-up of
// other static objects.
SystemState &state()
{
    static SystemState s;
    return s;
}

// The plain auto return type copies the result, so a body that returns a field gives the caller a
// value and not a reference that outlives the lock.
template <class F>
auto withSystem(F &&body)
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return body(s);
}

// One field of the state, read or written under the lock.
template <class T>
T readSystem(T SystemState::*field)
{
    return withSystem([&](SystemState &s) { return s.*field; });
}

template <class T>
void writeSystem(T SystemState::*field, T value)
{
    withSystem([&](SystemState &s) { s.*field = std::move(value); });
}

// Accepts a drive with a slash, a UNC path, or a leading "/" as on the host system. "foo.dll",
// "C:foo.dll" and "\foo.dll" are all refused, because each still depends on a current directory, a
// current drive or a search order.
bool isFullPath(const std::wstring &path)
{
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
        return true;
    return !path.empty() && path[0] == L'/';
}

// The loaded library with that handle, with its path.
std::pair<const std::wstring, Library> *loadedByHandle(SystemState &s, HMODULE h)
{
    // The count is tested too, because a freed library keeps its handle. The returned pointer
    // leads into the map, so it is good only while the caller holds the lock and the entry stays
    // registered.
    for (auto &entry : s.libraries)
        if (entry.second.handle == h && entry.second.refCount > 0)
            return &entry;
    return nullptr;
}

Library *libraryByHandle(SystemState &s, HMODULE h)
{
    auto *entry = loadedByHandle(s, h);
    return entry ? &entry->second : nullptr;
}

// Returns the length without the terminator on success, or the size needed with it when the buffer
// is missing or too small. For "C:\a", a buffer of 4 returns 5 and is left untouched, while a
// buffer of 5 is filled and returns 4.
DWORD modelGetDllDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const std::wstring &dir = s.dllDirectory;
    // An unset directory and an empty one look the same to the caller: both return 0. Tests can
    // tell them apart with dllDirectorySet().
    if (!s.dllDirectorySet || dir.empty()) {
        if (buffer && bufferLength > 0)
            buffer[0] = L'\0';
        return 0;
    }
    if (!buffer || bufferLength <= dir.size())
        return DWORD(dir.size() + 1);
    std::copy(dir.begin(), dir.end(), buffer);
    buffer[dir.size()] = L'\0';
    return DWORD(dir.size());
}

BOOL modelSetDllDirectoryW(LPCWSTR pathName)
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    ++s.setDllDirectoryCalls;
    // A null path returns to the unset state, whereas an empty string counts as set.
    if (pathName) {
        s.dllDirectorySet = true;
        s.dllDirectory = pathName;
    } else {
        s.dllDirectorySet = false;
        s.dllDirectory.clear();
    }
    return TRUE;
}

// The platform sits below the host's logger; refusals go to the debug output.
void logRefusal(const std::wstring &path)
{
    std::fprintf(stderr, "[win32] LoadLibraryW refused, not a full path: %s\n",
                 QString::fromStdWString(path).toUtf8().constData());
}

} // namespace

// The pointer leads into the shared buffer, so it must not be kept across setCommandLine() or
// resetSystem(), which rewrite that buffer.
LPWSTR GetCommandLineW()
{
    return withSystem([](SystemState &s) { return s.commandLineBuffer.data(); });
}

// Opens only keys that hold a value set by a test. Keys are stored as whole paths, so a value
// under "Software\App" does not make "Software" itself openable.
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, HKEY *result)
{
    if (!result)
        return ERROR_FILE_NOT_FOUND;
    *result = nullptr;
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const std::wstring key = lowered(subKey ? subKey : L"");
    auto rootIt = s.registry.find(reinterpret_cast<uintptr_t>(root));
    if (rootIt == s.registry.end() || rootIt->second.find(key) == rootIt->second.end())
        return ERROR_FILE_NOT_FOUND;
    const uintptr_t handle = s.nextKey++;
    // The root is written in decimal, so the first bar is the separator even if the key contains
    // bars of its own.
    s.openKeys[handle] = std::to_wstring(reinterpret_cast<uintptr_t>(root)) + L"|" + key;
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

static void keepLoad(SystemState &s, const win32model::LoadRecord &record)
{
    s.loads.push_back(record);
    records::keepNewest(s.loads);
}

// Shared by RegQueryValueExW() and SHGetValueW(). The caller must hold the lock and pass the key
// already lowered; the value name is lowered here.
static LSTATUS queryValue(SystemState &s, uintptr_t root, const std::wstring &key, LPCWSTR valueName,
                          DWORD *type, BYTE *data, DWORD *dataSize)
{
    const std::wstring name = valueName ? valueName : L"";
    // Recorded before the lookup, so reads of absent values show up as well. The key appears
    // lowered, the value name as the caller spelled it.
    s.registryReads.push_back(key + L"\\" + name);
    records::keepNewest(s.registryReads);
    auto rootIt = s.registry.find(root);
    if (rootIt == s.registry.end())
        return ERROR_FILE_NOT_FOUND;
    auto keyIt = rootIt->second.find(key);
    if (keyIt == rootIt->second.end())
        return ERROR_FILE_NOT_FOUND;
    auto valIt = keyIt->second.find(lowered(name));
    if (valIt == keyIt->second.end())
        return ERROR_FILE_NOT_FOUND;
    const RegValue &v = valIt->second;
    if (type)
        *type = v.type;
    // Without a size the data cannot be copied, so a data buffer alone is an error, while asking
    // for just the type succeeds.
    if (!dataSize)
        return data ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    const DWORD needed = DWORD(v.data.size());
    if (!data) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // The type and the needed size are reported, but no data is written. A 4-byte value read with
    // *dataSize = 2 sets it to 4 and returns ERROR_MORE_DATA, so the caller can retry.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data pointer, which must not go to memcpy even with length
    // 0.
    if (needed)
        std::memcpy(data, v.data.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *dataSize)
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.openKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == s.openKeys.end())
        return ERROR_FILE_NOT_FOUND;
    const std::wstring &full = it->second;
    const size_t bar = full.find(L'|');
    // Undoes the "root|key" text made by RegOpenKeyExW(). The key part was lowered there, as
    // queryValue() requires.
    const uintptr_t root = uintptr_t(std::stoull(full.substr(0, bar)));
    return queryValue(s, root, full.substr(bar + 1), valueName, type, data, dataSize);
}

LSTATUS RegCloseKey(HKEY key)
{
    return withSystem([&](SystemState &s) -> LSTATUS {
        // erase() returns the number of entries removed, so closing a handle twice fails the
        // second time.
        return s.openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// Reads in one step without making a key handle, so nothing has to be closed afterwards.
DWORD SHGetValueW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD *type, void *data, DWORD *dataSize)
{
    return withSystem([&](SystemState &s) {
        return DWORD(queryValue(s, reinterpret_cast<uintptr_t>(root), lowered(subKey ? subKey : L""), valueName,
                                type, static_cast<BYTE *>(data), dataSize));
    });
}

HMODULE LoadLibraryW(LPCWSTR fileName)
{
    const std::wstring path = fileName ? fileName : L"";
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The record captures the error mode and DLL directory at the moment of the call, so a test
    // can check them after the code has restored both. Refused and failed loads are recorded too.
    win32model::LoadRecord record;
    record.path = path;
    record.errorMode = s.errorMode;
    record.dllDirectory = s.dllDirectory;
    record.dllDirectorySet = s.dllDirectorySet;
    if (!isFullPath(path)) {
        record.refused = true;
        keepLoad(s, record);
        logRefusal(path);
        return nullptr;
    }
    // The path must match the registered one exactly, case included, unlike the name lookup in
    // GetModuleHandleExW().
    auto it = s.libraries.find(path);
    if (it == s.libraries.end()) {
        keepLoad(s, record);
        return nullptr;
    }
    Library &lib = it->second;
    // The count has to rise on every successful load, so it comes first in the condition. The
    // first library gets 0x7ff20000 and the next 0x7ff30000; loading one again, even after it was
    // fully freed, returns its old handle.
    if (lib.refCount++ == 0 && !lib.handle) {
        lib.handle = reinterpret_cast<HMODULE>(s.nextLibraryHandle);
        s.nextLibraryHandle += 0x10000;
    }
    record.loaded = true;
    keepLoad(s, record);
    return lib.handle;
}

BOOL FreeLibrary(HMODULE module)
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Counts every call, also those that fail. The library stays registered when its count reaches
    // 0, so it can be loaded again.
    ++s.freeCalls;
    Library *lib = libraryByHandle(s, module);
    if (!lib)
        return FALSE;
    --lib->refCount;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char *procName)
{
    if (!procName)
        return nullptr;
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Kernel32 offers just the two DLL directory functions, and a test can hide both to imitate a
    // system that lacks them.
    if (module == kKernel32) {
        if (!s.dllDirectoryExports)
            return nullptr;
        if (std::strcmp(procName, "GetDllDirectoryW") == 0)
            return reinterpret_cast<FARPROC>(&modelGetDllDirectoryW);
        if (std::strcmp(procName, "SetDllDirectoryW") == 0)
            return reinterpret_cast<FARPROC>(&modelSetDllDirectoryW);
        return nullptr;
    }
    if (module == kUser32)
        return platformUser32Proc(procName);
    // Only a loaded library answers, so the lookup fails once the last reference is freed.
    Library *lib = libraryByHandle(s, module);
    if (!lib)
        return nullptr;
    auto it = lib->exports.find(procName);
    return it == lib->exports.end() ? nullptr : it->second;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE *module)
{
    if (!module)
        return FALSE;
    *module = nullptr;
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // With this flag moduleName is an address and not text, so this branch must return before the
    // name is read as a string. Whatever the address, the answer is kOwnModule.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        if (s.ownLookupFails || !moduleName)
            return FALSE;
        s.ownAddress = moduleName;
        *module = kOwnModule;
        return TRUE;
    }
    const std::wstring name = lowered(moduleName ? moduleName : L"");
    if (name == L"kernel32.dll" || name == L"kernel32") {
        *module = kKernel32;
        return TRUE;
    }
    // As the system does: a loaded module answers by its full path or by its
    // file name, with or without the ".dll" extension.
    auto matches = [&name](const std::wstring &path) {
        const std::wstring full = lowered(path);
        if (full == name)
            return true;
        // Both slash styles end a folder, so "C:\Apps\Foo.dll" is found as "foo.dll" or "foo", and
        // so is a path written with "/".
        const size_t slash = full.find_last_of(L"\\/");
        const std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
        return file == name || file == name + L".dll";
    };
    // The map is ordered by path, so if two loaded libraries share a file name, the one whose path
    // sorts first answers.
    for (auto &entry : s.libraries) {
        if (entry.second.refCount > 0 && matches(entry.first)) {
            // Without the flag the caller receives a reference of its own and has to release it
            // with FreeLibrary().
            if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
                ++entry.second.refCount;
            *module = entry.second.handle;
            return TRUE;
        }
    }
    return FALSE;
}

// The name is found under the lock and copied out after it. A name that does not fit is cut but
// still terminated, and the return value is then size: ten characters with size 8 give seven plus
// the terminator and return 8, while size 11 returns 10.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    if (!fileName || size == 0)
        return 0;
    std::wstring name;
    {
        SystemState &s = state();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        if (module == kOwnModule) {
            // A name set by a test wins, even an empty one, which makes the call return 0.
            if (s.ownNameSet) {
                name = s.ownName;
            } else {
                Dl_info info{};
                // dladdr() names the file that contains the address. Without an earlier
                // from-address lookup there is no address, so the name stays empty and the call
                // returns 0.
                if (s.ownAddress && dladdr(s.ownAddress, &info) && info.dli_fname)
                    name = QString::fromLocal8Bit(info.dli_fname).toStdWString();
            }
        } else if (module == kKernel32) {
            name = L"C:\\Windows\\System32\\kernel32.dll";
        } else if (auto *entry = loadedByHandle(s, module)) {
            name = entry->first;
        } else {
            win32model::versionModulePath(module, name);
        }
    }
    if (name.empty()) {
        fileName[0] = L'\0';
        return 0;
    }
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::copy(name.begin(), name.begin() + n, fileName);
    fileName[n] = L'\0';
    return name.size() >= size ? size : DWORD(n);
}

UINT SetErrorMode(UINT mode)
{
    // Returns the previous mode, so callers can put it back with a second call.
    return withSystem([&](SystemState &s) { return std::exchange(s.errorMode, mode); });
}

namespace win32model {

void setCommandLine(const std::wstring &commandLine)
{
    withSystem([&](SystemState &s) {
        s.commandLine = commandLine;
        // The text is kept a second time because callers get a writable, terminated buffer.
        // Refilling it can move it, which ends the life of pointers given out before.
        s.commandLineBuffer.assign(commandLine.begin(), commandLine.end());
        s.commandLineBuffer.push_back(L'\0');
    });
}

void setRegistryValue(HKEY root, const std::wstring &subKey, const std::wstring &valueName, DWORD type,
                      const std::vector<BYTE> &data)
{
    withSystem([&](SystemState &s) {
        // Creates the key if it is new and replaces a value of the same name, ignoring case.
        s.registry[reinterpret_cast<uintptr_t>(root)][lowered(subKey)][lowered(valueName)] = RegValue{type, data};
    });
}

void setRegistryDword(HKEY root, const std::wstring &subKey, const std::wstring &valueName, DWORD value)
{
    std::vector<BYTE> bytes(sizeof(DWORD));
    std::memcpy(bytes.data(), &value, sizeof(DWORD));
    setRegistryValue(root, subKey, valueName, REG_DWORD, bytes);
}

void setRegistryString(HKEY root, const std::wstring &subKey, const std::wstring &valueName,
                       const std::wstring &value)
{
    // In the platform's own wide characters, terminating NUL included.
    std::vector<BYTE> bytes((value.size() + 1) * sizeof(WCHAR), 0);
    // Only the characters are copied; the zero-filled vector already holds the terminator. "ab"
    // reserves three characters and copies two.
    std::memcpy(bytes.data(), value.c_str(), value.size() * sizeof(WCHAR));
    setRegistryValue(root, subKey, valueName, REG_SZ, bytes);
}

void clearRegistry()
{
    withSystem([](SystemState &s) {
        s.registry.clear();
        // Open handles go too, so a query through one made earlier fails with
        // ERROR_FILE_NOT_FOUND.
        s.openKeys.clear();
        s.registryReads.clear();
    });
}

std::vector<std::wstring> registryReads() { return readSystem(&SystemState::registryReads); }

std::vector<ShellExecuteRecord> shellExecuteRecords() { return readSystem(&SystemState::shellCalls); }

void clearShellExecuteRecords()
{
    withSystem([](SystemState &s) { s.shellCalls.clear(); });
}

void setShellExecuteResult(intptr_t result)
{
    withSystem([&](SystemState &s) { s.shellResult = result; });
}

void registerLibrary(const std::wstring &fullPath, const std::map<std::string, FARPROC> &exports)
{
    // For a path already registered this replaces the exports but keeps its handle and count, so a
    // loaded library sees the new ones at once.
    withSystem([&](SystemState &s) { s.libraries[fullPath].exports = exports; });
}

void unregisterLibrary(const std::wstring &fullPath)
{
    // Removes the entry even while it is loaded. Its handle is then unknown, and FreeLibrary()
    // returns FALSE for it.
    withSystem([&](SystemState &s) { s.libraries.erase(fullPath); });
}

std::vector<LoadRecord> loadRecords() { return readSystem(&SystemState::loads); }

void clearLoadRecords()
{
    withSystem([](SystemState &s) { s.loads.clear(); });
}

int libraryRefCount(const std::wstring &fullPath)
{
    return withSystem([&](SystemState &s) {
        auto it = s.libraries.find(fullPath);
        return it == s.libraries.end() ? 0 : it->second.refCount;
    });
}

int freeLibraryCalls() { return readSystem(&SystemState::freeCalls); }

std::string user32StandInPath(const std::wstring &directory)
{
    return QString::fromStdWString(directory + L"\\User32.dll").toLocal8Bit().toStdString();
}

bool setSystemDirectory(const std::wstring &directory, User32StandIn user32)
{
    {
        std::lock_guard<std::mutex> lock(g_systemDirectoryMutex);
        g_systemDirectory = directory.empty() ? std::wstring(kSystemDirectory) : directory;
    }
    if (user32 == User32StandIn::None || directory.empty())
        return true;
    const QString target = QString::fromLocal8Bit(user32StandInPath(directory).c_str());
    QFile::remove(target);
    const char *source = user32 == User32StandIn::WithDpiExports ? VPLATFORM_USER32_LIB : VPLATFORM_USER32_OLD_LIB;
    return QFile::copy(QString::fromLocal8Bit(source), target);
}

void setDllDirectoryExportsAvailable(bool available) { writeSystem(&SystemState::dllDirectoryExports, available); }

void setDllDirectoryState(bool set, const std::wstring &directory)
{
    // Changes the state without raising the SetDllDirectoryW() call count. The directory is
    // ignored when set is false.
    withSystem([&](SystemState &s) {
        s.dllDirectorySet = set;
        s.dllDirectory = set ? directory : std::wstring();
    });
}

bool dllDirectorySet() { return readSystem(&SystemState::dllDirectorySet); }

std::wstring dllDirectory() { return readSystem(&SystemState::dllDirectory); }

int setDllDirectoryCalls() { return readSystem(&SystemState::setDllDirectoryCalls); }

UINT currentErrorMode() { return readSystem(&SystemState::errorMode); }

void setOwnModuleFileName(const std::wstring &fileName)
{
    withSystem([&](SystemState &s) {
        s.ownNameSet = true;
        s.ownName = fileName;
    });
}

void setOwnModuleLookupFails(bool fails) { writeSystem(&SystemState::ownLookupFails, fails); }

void resetSystem()
{
    SystemState &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.commandLine.clear();
    s.commandLineBuffer.assign(1, L'\0');
    s.registry.clear();
    s.openKeys.clear();
    s.registryReads.clear();
    s.shellCalls.clear();
    s.shellResult = 42;
    s.libraries.clear();
    s.loads.clear();
    s.freeCalls = 0;
    s.dllDirectoryExports = true;
    s.dllDirectorySet = false;
    s.dllDirectory.clear();
    s.setDllDirectoryCalls = 0;
    s.errorMode = 0;
    s.ownNameSet = false;
    s.ownName.clear();
    s.ownLookupFails = false;
    s.ownAddress = nullptr;
    clearVersionModules();
    // The directory lock is taken while the state lock is held. Code that needs both must use the
    // same order, or two threads could block each other.
    std::lock_guard<std::mutex> directoryLock(g_systemDirectoryMutex);
    g_systemDirectory = kSystemDirectory;
}

} // namespace win32model

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    std::lock_guard<std::mutex> lock(g_systemDirectoryMutex);
    const UINT needed = UINT(g_systemDirectory.size());
    // The size must leave room for the terminator. The default directory has 19 characters, so a
    // buffer of 19 returns 20 and is not written, while one of 20 is filled and returns 19.
    if (!buffer || size <= needed)
        return needed + 1;
    std::wcscpy(buffer, g_systemDirectory.c_str());
    return needed;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (!moduleName)
        return platformExecutableInstance();
    const std::wstring name = lowered(moduleName);
    // User32 is recognised only by its full path in the default system directory. A folder chosen
    // with setSystemDirectory() does not change that.
    const std::wstring user32 = lowered(std::wstring(kSystemDirectory) + L"\\User32.dll");
    if (name == user32)
        return kUser32;
    if (HMODULE listed = win32model::versionModuleByName(name))
        return listed;
    HMODULE module = nullptr;
    // The flag leaves the count alone, so the caller gets no reference and must not free the
    // module. If nothing matches, module stays null.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module);
    return module;
}

namespace {

std::atomic<bool> g_userIsAdmin{false};

struct Sid {
    SID_IDENTIFIER_AUTHORITY authority;
    std::vector<DWORD> subAuthorities;
};

// Owns the SIDs handed out. Each is keyed by its own address, which is also the PSID the caller
// holds.
struct SidTable {
    std::mutex mutex;
    std::map<const void *, std::unique_ptr<Sid>> live;
};

SidTable &sids()
{
    static SidTable t;
    return t;
}

// Counts the call in the window model's table; true when a test made it fail.
bool sidCallFails(const char *function)
{
    return win32table::withState([&](win32table::State &st) { return win32table::injected(st, function); });
}

bool isAdministratorsGroup(const Sid &sid)
{
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // The sub-authorities must be exactly these two in this order; a SID with a third one is not
    // the group.
    return std::memcmp(sid.authority.Value, nt.Value, sizeof nt.Value) == 0
           && sid.subAuthorities == std::vector<DWORD>{SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
}

} // namespace

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD subAuthority0,
                              DWORD subAuthority1, DWORD subAuthority2, DWORD subAuthority3, DWORD subAuthority4,
                              DWORD subAuthority5, DWORD subAuthority6, DWORD subAuthority7, PSID *sid)
{
    // An injected failure comes before the argument checks, so it also applies to calls with bad
    // arguments.
    if (sidCallFails("AllocateAndInitializeSid"))
        return FALSE;
    if (!authority || !sid || subAuthorityCount == 0 || subAuthorityCount > 8) {
        win32table::t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    const DWORD all[8] = {subAuthority0, subAuthority1, subAuthority2, subAuthority3,
                          subAuthority4, subAuthority5, subAuthority6, subAuthority7};
    auto made = std::make_unique<Sid>();
    made->authority = *authority;
    // Values beyond the count are ignored: a count of 2 keeps subAuthority0 and subAuthority1.
    made->subAuthorities.assign(all, all + subAuthorityCount);
    SidTable &t = sids();
    std::lock_guard<std::mutex> lock(t.mutex);
    *sid = made.get();
    // std::move is only a cast here. The pointer leaves made inside the assignment, after get()
    // has supplied the key.
    t.live[made.get()] = std::move(made);
    return TRUE;
}

BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL *isMember)
{
    if (sidCallFails("CheckTokenMembership"))
        return FALSE;
    if (!isMember || token) { // the model has no tokens of its own
        win32table::t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    SidTable &t = sids();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The pointer is looked up as a plain address before it is read, so a freed or unknown SID
    // yields ERROR_INVALID_SID.
    auto it = t.live.find(sid);
    if (it == t.live.end()) {
        win32table::t_lastError = ERROR_INVALID_SID;
        return FALSE;
    }
    *isMember = isAdministratorsGroup(*it->second) && g_userIsAdmin.load() ? TRUE : FALSE;
    return TRUE;
}

void *FreeSid(PSID sid)
{
    win32table::withState([](win32table::State &st) { return win32table::counted(st, "FreeSid"); });
    SidTable &t = sids();
    std::lock_guard<std::mutex> lock(t.mutex);
    // As in Win32, null means success and the same pointer means failure. Erasing the entry also
    // deletes the SID.
    return t.live.erase(sid) ? nullptr : sid;
}

HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand)
{
    win32model::ShellExecuteRecord r;
    r.window = window;
    r.operation = operation ? operation : L"";
    r.file = file ? file : L"";
    r.parameters = parameters ? parameters : L"";
    r.directory = directory ? directory : L"";
    r.showCommand = showCommand;
    // Null strings are stored as empty, so these flags keep the difference between a null argument
    // and an empty one.
    r.operationNull = !operation;
    r.parametersNull = !parameters;
    r.directoryNull = !directory;
    return withSystem([&](SystemState &s) {
        s.shellCalls.push_back(std::move(r));
        records::keepNewest(s.shellCalls);
        return reinterpret_cast<HINSTANCE>(s.shellResult);
    });
}

namespace win32model {
void setUserIsAdmin(bool admin)
{
    g_userIsAdmin.store(admin);
}

// Drops back to its earlier value once the code under test has freed each SID it allocated.
int liveSidCount()
{
    SidTable &t = sids();
    std::lock_guard<std::mutex> lock(t.mutex);
    return int(t.live.size());
}
} // namespace win32model

#endif
