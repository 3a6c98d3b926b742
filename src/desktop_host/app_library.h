// The application library in the data folder beside the program, and its entry points.
#pragma once

#include "app/app_entry.h"

#include <QLibrary>
#include <QString>

class AppLibrary {
public:
    // "<program folder>/data/libapp.so" ("data\app.dll" on Windows).
    static QString defaultPath();

    explicit AppLibrary(const QString& path = defaultPath());

    // Loads the library and finds its entry points. False, with a line on the standard error
    // stream, when it cannot be loaded, lacks an entry point or answers another contract version.
    bool load();

    MoxaRegisterPlatformFn registerPlatform = nullptr;
    MoxaStartFn start = nullptr;
    MoxaSystemThemeChangedFn systemThemeChanged = nullptr;
    MoxaCloseRequestedFn closeRequested = nullptr;
    MoxaSessionEndingFn sessionEnding = nullptr;
    MoxaExitCodeFn exitCode = nullptr;

private:
    QLibrary library_;
};
