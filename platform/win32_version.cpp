/*
 * Answers the tick count and file version calls of the model from one table behind a mutex. The
 * functions in win32model fill it: modules are kept under a lowered file name, version values
 * under a lowered path, and the two are independent of each other. A version read takes three
 * steps: ask for the size, have the block copied into a buffer at least that large, then let
 * VerQueryValueW point into that buffer. Until a test sets or advances the tick count, it follows
 * the steady clock.
 */
#include "platform/win32.h"

#if !defined(_WIN32)

#include "platform/testing_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>

namespace {

// The model's block: a header the model alone reads, then the root value.
struct BlockHeader {
    DWORD length;       // whole block
    DWORD valueLength;  // root value after the header
};

struct ModuleEntry {
    std::wstring name;  // lowered file name
    std::wstring path;
    HMODULE handle = nullptr;
};

// Handles are made up from this base in steps of 0x10000: the first module gets 0x7fe00000, the
// second 0x7fe10000.
const uintptr_t kFirstVersionModule = 0x7fe00000u;

struct VersionState {
    std::mutex mutex;
    std::vector<ModuleEntry> modules;
    std::map<std::wstring, std::vector<BYTE>> values;  // lowered path -> root value
    bool tickManual = false;
    DWORD tick = 0;
};

VersionState &state()
{
    // Built on first use, so a setter called during static initialisation of another file still
    // finds it ready.
    static VersionState s;
    return s;
}

std::wstring lowered(const std::wstring &s)
{
    std::wstring out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return out;
}

// Copies the value out under the lock, so callers can use it after the lock is gone even if a test
// replaces the entry meanwhile.
bool valueOf(LPCWSTR fileName, std::vector<BYTE> &value)
{
    if (!fileName)
        return false;
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.values.find(lowered(fileName));
    if (it == s.values.end())
        return false;
    value = it->second;
    return true;
}

} // namespace

DWORD GetTickCount()
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.tickManual)
        return s.tick;
    using namespace std::chrono;
    // The narrowing keeps the low 32 bits of the millisecond count, which gives the wrap of the
    // real counter.
    return DWORD(uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD *handle)
{
    if (handle)
        *handle = 0;
    std::vector<BYTE> value;
    if (!valueOf(fileName, value))
        return 0;
    // The header counts too: a value from setFileVersion is 52 bytes, so the answer is 60.
    return DWORD(sizeof(BlockHeader) + value.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, void *data)
{
    std::vector<BYTE> value;
    if (!data || !valueOf(fileName, value))
        return FALSE;
    const BlockHeader header{DWORD(sizeof(BlockHeader) + value.size()), DWORD(value.size())};
    // A short buffer is refused before anything is written to it; a larger one is fine, and the
    // excess stays untouched.
    if (length < header.length)
        return FALSE;
    std::memcpy(data, &header, sizeof header);
    if (!value.empty())
        std::memcpy(static_cast<BYTE *>(data) + sizeof header, value.data(), value.size());
    return TRUE;
}

BOOL VerQueryValueW(const void *block, LPCWSTR subBlock, void **buffer, UINT *length)
{
    if (!block || !subBlock || !buffer || !length || std::wcscmp(subBlock, L"\\") != 0)
        return FALSE;
    // Copied rather than read through a cast pointer, because the caller's buffer need not be
    // aligned for a BlockHeader.
    BlockHeader header{};
    std::memcpy(&header, block, sizeof header);
    // A path registered with an empty value still has a block of header size, but no root value to
    // point at.
    if (header.valueLength == 0)
        return FALSE;
    *buffer = const_cast<BYTE *>(static_cast<const BYTE *>(block) + sizeof header);
    *length = header.valueLength;
    return TRUE;
}

namespace win32model {

HMODULE versionModuleByName(const std::wstring &loweredName)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const ModuleEntry &m : s.modules) {
        // One module answers to "name", "name.dll" or its full path. The argument must already be
        // lowered, since only the stored path is lowered here.
        if (m.name == loweredName || m.name == loweredName + L".dll" || lowered(m.path) == loweredName)
            return m.handle;
    }
    return nullptr;
}

bool versionModulePath(HMODULE module, std::wstring &path)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const ModuleEntry &m : s.modules) {
        if (m.handle == module) {
            path = m.path;
            return true;
        }
    }
    return false;
}

void setLoadedModule(const std::wstring &name, const std::wstring &path)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::wstring key = lowered(name);
    for (ModuleEntry &m : s.modules) {
        if (m.name == key) {
            // Naming a known module again moves its path but keeps its handle, so handles already
            // given out stay valid.
            m.path = path;
            return;
        }
    }
    // The count serves as the next index without clashes because entries leave the list only
    // together, in clearVersionModules; numbering then starts again from the base.
    const auto handle = reinterpret_cast<HMODULE>(kFirstVersionModule + 0x10000u * s.modules.size());
    s.modules.push_back({key, path, handle});
}

void setFileVersionValue(const std::wstring &path, const std::vector<BYTE> &rootValue)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values[lowered(path)] = rootValue;
}

void setFileVersion(const std::wstring &path, WORD major, WORD minor, WORD build, WORD revision)
{
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = 0x10000u;
    // Each DWORD packs two parts, the higher in the upper half: version 1.2 gives 0x00010002.
    info.dwFileVersionMS = (DWORD(major) << 16) | minor;
    info.dwFileVersionLS = (DWORD(build) << 16) | revision;
    info.dwProductVersionMS = info.dwFileVersionMS;
    info.dwProductVersionLS = info.dwFileVersionLS;
    std::vector<BYTE> value(sizeof info);
    std::memcpy(value.data(), &info, sizeof info);
    // No lock is taken in this function, since setFileVersionValue locks the same non-recursive
    // mutex itself.
    setFileVersionValue(path, value);
}

void setModuleVersion(const std::wstring &name, const std::wstring &path, WORD major, WORD minor, WORD build,
                      WORD revision)
{
    setLoadedModule(name, path);
    setFileVersion(path, major, minor, build, revision);
}

void setTickCount(DWORD tick)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tickManual = true;
    s.tick = tick;
}

void advanceTickCount(DWORD delta)
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Advancing from the live clock does not continue from its reading: after a clear, a delta of
    // 500 gives a tick of 500.
    s.tickManual = true;
    s.tick += delta;  // wraps as the real counter does
}

void clearVersionModules()
{
    VersionState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.modules.clear();
    s.values.clear();
    s.tickManual = false;
    s.tick = 0;
}

} // namespace win32model

#endif
