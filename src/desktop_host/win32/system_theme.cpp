/*
 * Reads the user's app mode from the registry and asks the desktop window manager for a matching
 * title bar; a colour-change message triggers the same request again, and an unreadable mode
 * leaves the title bar untouched.
 */
#include "desktop_host/win32/system_theme.h"

#include <dwmapi.h>

namespace system_theme {

namespace {
constexpr DWORD useImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE, not named by older SDKs
}

std::optional<bool> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value, or one that is not a DWORD (RRF_RT_REG_DWORD restricts the type), gives
    // none.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value != 0;
}

ThemeOutcome ApplySystemTheme(HWND window) {
    const std::optional<bool> light = appsUseLightTheme();
    if (!light) return {};
    // The request is the inverse of the stored flag: a stored 0 asks for the dark title bar.
    const BOOL dark = *light ? FALSE : TRUE;
    const HRESULT result = DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
    return {dark ? TitleBar::Dark : TitleBar::Light, SUCCEEDED(result)};
}

std::optional<ThemeOutcome> followThemeChange(HWND window, UINT message) {
    if (message != WM_DWMCOLORIZATIONCOLORCHANGED) return std::nullopt;
    return ApplySystemTheme(window);
}

}  // namespace system_theme
