/*
 * Helpers for the main window's native handle. monitorDpi reads a monitor's effective DPI through
 * shcore.dll, loaded at run time, and otherwise falls back to the screen's system DPI, or to 96 if
 * even that fails. placeMainWindow sets the window's size and position from placement::mainWindow,
 * using the DPI of the monitor nearest the placement origin. setProgramIcon gives the window big
 * and small icons from the program's own icon resource, at the system's icon sizes.
 */
#include "desktop_host/win32/main_window.h"

#include "desktop_host/win32/resource_ids.h"

namespace main_window {

namespace {

// Passed to GetDpiForMonitor as its DPI type.
constexpr int effectiveDpi = 0;  // MDT_EFFECTIVE_DPI
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

unsigned systemDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // A failed query, or a non-positive answer, gives 96.
    return dpi > 0 ? unsigned(dpi) : 96;
}

HICON programIcon(int width, int height) {
    // LR_SHARED: the system owns the handle, so nothing is leaked when the window goes.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MOXA_ICON_ID), IMAGE_ICON, width,
                                         height, LR_DEFAULTCOLOR | LR_SHARED));
}

}  // namespace

unsigned monitorDpi(HMONITOR monitor) {
    // shcore.dll comes with Windows 8.1 and later; only the system folder is searched for it.
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore) return systemDpi();
    // Through void(*)() so the compiler accepts the cast from FARPROC.
    const auto getDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT dpiX = 0;
    UINT dpiY = 0;
    // A missing function, a null monitor or a failed call all lead to the system DPI. Only the
    // horizontal value is used.
    const bool known = getDpiForMonitor && monitor && SUCCEEDED(getDpiForMonitor(monitor, effectiveDpi, &dpiX, &dpiY));
    FreeLibrary(shcore);
    return known && dpiX > 0 ? dpiX : systemDpi();
}

bool placeMainWindow(HWND window) {
    const POINT origin{placement::mainWindowOrigin.x, placement::mainWindowOrigin.y};
    // MONITOR_DEFAULTTONEAREST still gives a monitor when the origin lies off every screen.
    const placement::Rect rect = placement::mainWindow(monitorDpi(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST)));
    return SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool setProgramIcon(HWND window) {
    HICON bigIcon = programIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    HICON smallIcon = programIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // If either size fails to load, neither icon is set.
    if (!bigIcon || !smallIcon) return false;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    return true;
}

}  // namespace main_window
