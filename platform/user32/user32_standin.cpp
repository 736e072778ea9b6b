// A real "User32.dll" for QLibrary to load off Windows: its per-thread DPI
// exports forward to the window model. Built twice; the variant without
// VUSER32_DPI_EXPORTS stands for a system older than those functions.

#include "platform/win32.h"

#if defined(VUSER32_DPI_EXPORTS)

namespace {

template <class Fn>
Fn modelProc(const char *name)
{
    return reinterpret_cast<Fn>(platformUser32Proc(name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) DPI_AWARENESS_CONTEXT GetWindowDpiAwarenessContext(HWND window)
{
    const auto f = modelProc<DPI_AWARENESS_CONTEXT (*)(HWND)>("GetWindowDpiAwarenessContext");
    return f ? f(window) : nullptr;
}

__attribute__((visibility("default"))) DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT c)
{
    const auto f = modelProc<DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT)>("SetThreadDpiAwarenessContext");
    return f ? f(c) : nullptr;
}

__attribute__((visibility("default"))) DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext()
{
    const auto f = modelProc<DPI_AWARENESS_CONTEXT (*)()>("GetThreadDpiAwarenessContext");
    return f ? f() : nullptr;
}

__attribute__((visibility("default"))) BOOL IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT c)
{
    const auto f = modelProc<BOOL (*)(DPI_AWARENESS_CONTEXT)>("IsValidDpiAwarenessContext");
    return f ? f(c) : FALSE;
}

__attribute__((visibility("default"))) BOOL AreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT a,
                                                                         DPI_AWARENESS_CONTEXT b)
{
    const auto f = modelProc<BOOL (*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT)>("AreDpiAwarenessContextsEqual");
    return f ? f(a, b) : FALSE;
}

} // extern "C"

#endif

// Present in both variants, so the older one is a loadable library too.
extern "C" __attribute__((visibility("default"))) BOOL IsWindowUnicodeStandIn()
{
    return TRUE;
}
