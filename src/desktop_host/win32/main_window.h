// The Win32 side of the main window: its place scaled to the monitor and its icon. The window
// itself is the toolkit's; these take its native handle.
#pragma once

#include "desktop_host/win32/placement.h"

#include <windows.h>

namespace main_window {

// The DPI of a monitor (GetDpiForMonitor, looked up at run time); the system DPI when that is not
// available, and 96 when nothing answers.
unsigned monitorDpi(HMONITOR monitor);

// Moves and sizes a top-level window to the main window's restored place: placement::mainWindow at
// the DPI of the monitor nearest to the origin. The size is the outer size, frame and title bar
// included. False when the system refuses.
bool placeMainWindow(HWND window);

// Gives the window the program's icon (group MOXA_ICON_ID) at the system's big and small icon
// sizes. False when the program has no such icon.
bool setProgramIcon(HWND window);

}  // namespace main_window
