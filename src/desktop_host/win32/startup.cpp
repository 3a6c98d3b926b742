#include "desktop_host/win32/startup.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace startup {

namespace {

// Only streams without a descriptor are re-opened: one that was handed a file or pipe keeps it.
void reopenUnboundStream(FILE* stream) {
    if (_fileno(stream) >= 0) return;
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stream);
}

// A descriptor below zero means the stream has none; handing it to _dup2 would trip the C
// runtime's invalid-parameter handler, which ends the process.
void duplicateStdout(int target) {
    const int source = _fileno(stdout);
    if (source >= 0) _dup2(source, target);
}

}  // namespace

Console prepareConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenUnboundStream(stdout);
        reopenUnboundStream(stderr);
        std::ios::sync_with_stdio();
        return Console::Attached;
    }
    if (IsDebuggerPresent() && OpenDebugConsole()) return Console::Opened;
    return Console::None;
}

bool OpenDebugConsole() {
    if (!AllocConsole()) return false;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) duplicateStdout(1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) duplicateStdout(2);
    std::ios::sync_with_stdio();
    return true;
}

void initialiseCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void uninitialiseCom() { CoUninitialize(); }

}  // namespace startup
