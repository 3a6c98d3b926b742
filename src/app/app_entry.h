// The contract between the window program and the application library: plain C entry points,
// looked up by name when the program loads data/libapp.so (data/app.dll on Windows). The program
// calls them in this order: abi (must answer MOXA_APP_ABI), register_platform once, start once;
// system_theme_changed whenever the system says so; close_requested each time the main window is
// asked to close (by the user); session_ending when the desktop session ends or a signal of the
// system asks the program to end; exit_code once the event loop has ended.
#pragma once

#if defined(_WIN32)
#define MOXA_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define MOXA_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

class QWidget;

// The program's version block, handed over before the application starts.
struct MoxaVersionBlock {
    const char* companyName;
    const char* productName;
    const char* productVersion;  // major.minor.patch+build
};

// What the program knows of the system's light or dark mode.
#define MOXA_SYSTEM_DARK 1
#define MOXA_SYSTEM_LIGHT 0
#define MOXA_SYSTEM_ASK -1  // the program does not know: the library asks the system itself

// Bumped whenever the entry points below change shape.
#define MOXA_APP_ABI 5

using MoxaAbiFn = int (*)();
// Registers the platform services; called after the application object exists and before start.
using MoxaRegisterPlatformFn = void (*)(const MoxaVersionBlock* version, int systemMode);
// Builds the root view for the main window (not yet shown); null when it cannot.
using MoxaStartFn = QWidget* (*)(QWidget* window, int argc, const char* const* argv);
// The system's mode changed (MOXA_SYSTEM_DARK or MOXA_SYSTEM_LIGHT); only programs that passed
// a mode of their own call it.
using MoxaSystemThemeChangedFn = void (*)(int systemMode);

// The user asked to close the main window. MOXA_CLOSE_NOW: it may close. MOXA_CLOSE_LATER: the
// window stays while the application finishes what must not be lost (its saves, for a few seconds
// at most); the application closes the window itself once that has ended, and a close asked
// meanwhile waits for the same.
#define MOXA_CLOSE_LATER 0
#define MOXA_CLOSE_NOW 1
using MoxaCloseRequestedFn = int (*)(QWidget* window);
// The system ends the program: the desktop session ends (the session manager asks the program to
// save its data; on Windows the end-session messages come the same way), or SIGTERM, SIGHUP or
// SIGINT came. What waits is kept on this computer before it returns; otherwise as
// close_requested, whose answers it gives.
using MoxaSessionEndingFn = int (*)(QWidget* window);
// The code the program ends with: 0, or non-zero when the closing lost something unsaved.
using MoxaExitCodeFn = int (*)();

// Names of the entry points.
#define MOXA_ENTRY_ABI "moxalune_app_abi"
#define MOXA_ENTRY_REGISTER "moxalune_register_platform"
#define MOXA_ENTRY_START "moxalune_app_start"
#define MOXA_ENTRY_THEME_CHANGED "moxalune_system_theme_changed"
#define MOXA_ENTRY_CLOSE_REQUESTED "moxalune_app_close_requested"
#define MOXA_ENTRY_SESSION_ENDING "moxalune_app_session_ending"
#define MOXA_ENTRY_EXIT_CODE "moxalune_app_exit_code"
