/*
 * Finds the application library and binds its entry points to public function-pointer members. On
 * success, load leaves all six pointers set. On failure it returns false after writing a line to
 * standard error; it clears the pointers when the library loaded but did not match, so callers
 * check load's result before calling any of them.
 */
#include "app_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

QString AppLibrary::defaultPath() {
    // The folder comes from the program's own directory, not the working directory, so the path is
    // absolute.
    const QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
#if defined(_WIN32)
    return data.filePath(QStringLiteral("app.dll"));
#else
    return data.filePath(QStringLiteral("libapp.so"));
#endif
}

AppLibrary::AppLibrary(const QString& path) : library_(path) {}

bool AppLibrary::load() {
    // A plain file name would be searched for on the system's library path: only ours will do.
    if (!QFileInfo(library_.fileName()).isAbsolute() || !library_.load()) {
        std::fprintf(stderr, "moxalune: cannot load %s: %s\n", qPrintable(library_.fileName()),
                     qPrintable(library_.errorString()));
        return false;
    }
    // The ABI entry is kept only in a local: it is called once for the version check.
    auto abi = reinterpret_cast<MoxaAbiFn>(library_.resolve(MOXA_ENTRY_ABI));
    registerPlatform = reinterpret_cast<MoxaRegisterPlatformFn>(library_.resolve(MOXA_ENTRY_REGISTER));
    start = reinterpret_cast<MoxaStartFn>(library_.resolve(MOXA_ENTRY_START));
    systemThemeChanged = reinterpret_cast<MoxaSystemThemeChangedFn>(library_.resolve(MOXA_ENTRY_THEME_CHANGED));
    closeRequested = reinterpret_cast<MoxaCloseRequestedFn>(library_.resolve(MOXA_ENTRY_CLOSE_REQUESTED));
    sessionEnding = reinterpret_cast<MoxaSessionEndingFn>(library_.resolve(MOXA_ENTRY_SESSION_ENDING));
    exitCode = reinterpret_cast<MoxaExitCodeFn>(library_.resolve(MOXA_ENTRY_EXIT_CODE));
    // A single missing symbol, or an ABI answer other than MOXA_APP_ABI, rejects the whole
    // library. Because !abi is tested first, abi() is only called once it has resolved.
    if (!abi || !registerPlatform || !start || !systemThemeChanged || !closeRequested || !sessionEnding || !exitCode ||
        abi() != MOXA_APP_ABI) {
        std::fprintf(stderr, "moxalune: %s is not a matching application library\n", qPrintable(library_.fileName()));
        registerPlatform = nullptr;
        start = nullptr;
        systemThemeChanged = nullptr;
        closeRequested = nullptr;
        sessionEnding = nullptr;
        exitCode = nullptr;
        return false;
    }
    return true;
}
