#pragma once
// System services of the Win32 model: process command line, registry reads,
// library loading and module file names. Nothing here touches the real
// system: answers come from tables that tests fill (platform/testing_system.h).

#include "platform/win32.h"

#if !defined(_WIN32)

using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif

#ifndef REG_NONE
#define REG_NONE 0u
#endif
#ifndef REG_SZ
#define REG_SZ 1u
#endif
#ifndef REG_DWORD
#define REG_DWORD 4u
#endif
#ifndef KEY_READ
#define KEY_READ 0x20019u
#endif

#ifndef SEM_FAILCRITICALERRORS
#define SEM_FAILCRITICALERRORS 0x0001u
#endif
#ifndef SEM_NOOPENFILEERRORBOX
#define SEM_NOOPENFILEERRORBOX 0x8000u
#endif

#ifndef GET_MODULE_HANDLE_EX_FLAG_PIN
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1u
#endif
#ifndef GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
#endif
#ifndef GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u
#endif

// The exports of Kernel32.dll that callers look up at run time.
using PFN_GetDllDirectoryW = DWORD (*)(DWORD bufferLength, LPWSTR buffer);
using PFN_SetDllDirectoryW = BOOL (*)(LPCWSTR pathName);

VPLATFORM_API LPWSTR GetCommandLineW();

VPLATFORM_API LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY *result);
VPLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *reserved, DWORD *type,
                                       BYTE *data, DWORD *dataSize);
VPLATFORM_API LSTATUS RegCloseKey(HKEY key);
// Shell helper: one value of a key in one call.
VPLATFORM_API DWORD SHGetValueW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD *type, void *data,
                                DWORD *dataSize);

// Only full paths are loaded; a bare or relative name is refused.
VPLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
VPLATFORM_API BOOL FreeLibrary(HMODULE module);
VPLATFORM_API FARPROC GetProcAddress(HMODULE module, const char *procName);
VPLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE *module);
// Null names the executable; the system user-interface library answers by
// its full path in the system directory.
VPLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// "C:\Windows\System32" in the model.
VPLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
VPLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
VPLATFORM_API UINT SetErrorMode(UINT mode);
// Security identifiers and token membership: enough for the question
// whether the process token belongs to the built-in Administrators group.
using PSID = void *;
struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY *;
#ifndef SECURITY_NT_AUTHORITY
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
#endif
#ifndef SECURITY_BUILTIN_DOMAIN_RID
#define SECURITY_BUILTIN_DOMAIN_RID 0x20u
#endif
#ifndef DOMAIN_ALIAS_RID_ADMINS
#define DOMAIN_ALIAS_RID_ADMINS 0x220u
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif

// Up to eight sub-authorities; the caller frees the identifier with FreeSid.
VPLATFORM_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                            DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                            DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                            DWORD subAuthority6, DWORD subAuthority7, PSID *sid);
// A null token asks about the calling thread's effective token.
VPLATFORM_API BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL *isMember);
// Answers null once freed.
VPLATFORM_API void *FreeSid(PSID sid);

// The model records the call and runs nothing; it answers what the test set
// (42, success, by default).
VPLATFORM_API HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                      LPCWSTR directory, int showCommand);

#endif
