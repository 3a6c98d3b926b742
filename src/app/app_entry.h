// The contract between the window program and the application library: plain C entry points,
// looked up by name when the program loads data/libapp.so (data/app.dll on Windows).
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

// Bumped whenever the entry points below change shape.
#define MOXA_APP_ABI 1

using MoxaAbiFn = int (*)();
using MoxaRegisterPlatformFn = void (*)(const MoxaVersionBlock*);
using MoxaStartFn = QWidget* (*)(QWidget* window, int argc, const char* const* argv);

// Names of the entry points.
#define MOXA_ENTRY_ABI "moxalune_app_abi"
#define MOXA_ENTRY_REGISTER "moxalune_register_platform"
#define MOXA_ENTRY_START "moxalune_app_start"
