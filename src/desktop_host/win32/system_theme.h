// The user's light or dark app mode, as Windows keeps it, and the title bar that follows it.
#pragma once

#include <optional>

#include <windows.h>

namespace system_theme {

// "AppsUseLightTheme" under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize:
// true for light (any value but 0), false for dark (0), none when it cannot be read (older systems).
// The answer the system-theme service gives on Windows.
std::optional<bool> appsUseLightTheme();

enum class TitleBar { Untouched, Light, Dark };

// What ApplySystemTheme asked of the desktop window manager, and whether it accepted.
struct ThemeOutcome {
    TitleBar titleBar = TitleBar::Untouched;
    bool accepted = false;
};

// Sets the window's title bar dark or light after the app mode (DWMWA_USE_IMMERSIVE_DARK_MODE);
// when the mode cannot be read, leaves the title bar as the system draws it.
ThemeOutcome ApplySystemTheme(HWND window);

// For the main window's message filter: when the system reports a change of its colours
// (WM_DWMCOLORIZATIONCOLORCHANGED), applies the theme again and answers what it did; for any
// other message does nothing and answers none.
std::optional<ThemeOutcome> followThemeChange(HWND window, UINT message);

}  // namespace system_theme
