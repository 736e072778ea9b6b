#pragma once
// Test controls of the system services of the Win32 model
// (platform/win32_system.h). Tests reach them through
// hostsim/testing_win32.h; the module never includes this file.

#include "platform/win32.h"

#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)

namespace win32model {

// Whether the process token is a member of the built-in Administrators
// group, as CheckTokenMembership answers for that group's identifier
// (false until set). AllocateAndInitializeSid and CheckTokenMembership
// take failures from failCall and are counted by callCount, as is FreeSid.
VPLATFORM_API void setUserIsAdmin(bool admin);
// Identifiers made by AllocateAndInitializeSid and not yet freed.
VPLATFORM_API int liveSidCount();

// The process command line that GetCommandLineW answers.
VPLATFORM_API void setCommandLine(const std::wstring &commandLine);

// Registry values, by root, key path (case-insensitive) and value name.
VPLATFORM_API void setRegistryValue(HKEY root, const std::wstring &subKey, const std::wstring &valueName,
                                    DWORD type, const std::vector<BYTE> &data);
VPLATFORM_API void setRegistryDword(HKEY root, const std::wstring &subKey, const std::wstring &valueName,
                                    DWORD value);
// Stored as REG_SZ in WCHARs with its terminating NUL.
VPLATFORM_API void setRegistryString(HKEY root, const std::wstring &subKey, const std::wstring &valueName,
                                     const std::wstring &value);
VPLATFORM_API void clearRegistry();
// Registry reads made, as "key\\value"; the newest 1,000.
VPLATFORM_API std::vector<std::wstring> registryReads();

// A library that LoadLibraryW can load at exactly that full path.
VPLATFORM_API void registerLibrary(const std::wstring &fullPath, const std::map<std::string, FARPROC> &exports);
VPLATFORM_API void unregisterLibrary(const std::wstring &fullPath);

// One LoadLibraryW call as the model saw it.
struct LoadRecord {
    std::wstring path;
    bool loaded = false;        // a registered library was found and loaded
    bool refused = false;       // not a full path
    UINT errorMode = 0;         // error mode at the moment of the call
    std::wstring dllDirectory;  // DLL directory at the moment of the call
    bool dllDirectorySet = false;
};
// The newest 1,000.
VPLATFORM_API std::vector<LoadRecord> loadRecords();
VPLATFORM_API void clearLoadRecords();
// Reference count of a registered library (0: not loaded).
VPLATFORM_API int libraryRefCount(const std::wstring &fullPath);
VPLATFORM_API int freeLibraryCalls();

// Makes GetSystemDirectoryW answer directory (empty: "C:\Windows\System32"
// again) and, unless user32 is None, puts a real library that QLibrary can
// load at directory + "\User32.dll", joined as the module joins it: with
// the per-thread DPI exports, which forward to this model, or without them
// (an older system). False when the file could not be written.
enum class User32StandIn { None, WithDpiExports, WithoutDpiExports };
VPLATFORM_API bool setSystemDirectory(const std::wstring &directory, User32StandIn user32 = User32StandIn::None);
// directory + "\User32.dll" as a local file name.
VPLATFORM_API std::string user32StandInPath(const std::wstring &directory);

// Kernel32's DLL-directory exports; the state they read and write.
VPLATFORM_API void setDllDirectoryExportsAvailable(bool available);
VPLATFORM_API void setDllDirectoryState(bool set, const std::wstring &directory);
VPLATFORM_API bool dllDirectorySet();
VPLATFORM_API std::wstring dllDirectory();
VPLATFORM_API int setDllDirectoryCalls();

VPLATFORM_API UINT currentErrorMode();

// File name answered for the module found by address (default: the real file).
VPLATFORM_API void setOwnModuleFileName(const std::wstring &fileName);
// Makes a lookup of the module by address fail (true) or succeed.
VPLATFORM_API void setOwnModuleLookupFails(bool fails);

// One ShellExecuteW call; nothing was run. A null pointer argument shows as
// its *Null flag, an empty string as an empty text.
struct ShellExecuteRecord {
    HWND window = nullptr;
    std::wstring operation;
    std::wstring file;
    std::wstring parameters;
    std::wstring directory;
    int showCommand = 0;
    bool operationNull = false;
    bool parametersNull = false;
    bool directoryNull = false;
};
// The newest 1,000.
VPLATFORM_API std::vector<ShellExecuteRecord> shellExecuteRecords();
VPLATFORM_API void clearShellExecuteRecords();
// What ShellExecuteW answers (default 42).
VPLATFORM_API void setShellExecuteResult(intptr_t result);

// Module table of the version lookups. A loaded module that
// GetModuleHandleW answers by its file name (with or without ".dll") and
// GetModuleFileNameW by its path.
VPLATFORM_API void setLoadedModule(const std::wstring &name, const std::wstring &path);
// The version block of a file: a VS_FIXEDFILEINFO with that file version.
VPLATFORM_API void setFileVersion(const std::wstring &path, WORD major, WORD minor, WORD build, WORD revision);
// The root value of the version block as raw bytes (empty: VerQueryValueW
// fails on the root).
VPLATFORM_API void setFileVersionValue(const std::wstring &path, const std::vector<BYTE> &rootValue);
// Both of the above.
VPLATFORM_API void setModuleVersion(const std::wstring &name, const std::wstring &path, WORD major, WORD minor,
                                    WORD build, WORD revision);
VPLATFORM_API void clearVersionModules();

// GetTickCount stops at tick (until advanced); before any call it follows
// the steady clock.
VPLATFORM_API void setTickCount(DWORD tick);
// Moves a stopped tick count on, wrapping at 2^32.
VPLATFORM_API void advanceTickCount(DWORD delta);

// Forgets everything above.
VPLATFORM_API void resetSystem();

} // namespace win32model

#endif
