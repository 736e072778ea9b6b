#pragma once
// The hidden parent window of the client handler, for browsers not yet placed.

#include "platform/win32.h"

// The process-wide hidden 1x1 window of class "Client_TempWindow".
class TempWindowWin {
public:
    // Makes the instance; while one exists it is returned unchanged, so the
    // process never holds two hidden windows.
    static TempWindowWin *create();
    // The hidden window of the current instance, null without one. Safe from
    // any thread: it never touches the object.
    static HWND windowHandle();
    // Destroys the current instance and its window.
    static void destroyInstance();

    ~TempWindowWin();
    HWND handle() const { return m_window; }

    TempWindowWin(const TempWindowWin &) = delete;
    TempWindowWin &operator=(const TempWindowWin &) = delete;

private:
    TempWindowWin();

    HWND m_window = nullptr;
};

// Registers "Client_TempWindow" (logging a failure) and creates the hidden
// window; null when creation failed.
HWND CreateTempWindow();
