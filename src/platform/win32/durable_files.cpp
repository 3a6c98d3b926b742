#include "platform/win32/durable_files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace durable_files {

namespace {

// A virus scanner or an indexer may hold the file for a few milliseconds.
constexpr int kTries = 10;
constexpr DWORD kPauseMs = 20;

bool heldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

unsigned long replace(const wchar_t* from, const wchar_t* to) {
    DWORD error = 0;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        // One rename that takes the old file's place: never a moment without the file.
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        error = GetLastError();
        if (!heldByAnother(error) || attempt == kTries) break;
        Sleep(kPauseMs);
    }
    return error ? error : ERROR_GEN_FAILURE;
}

ProcessState processState(unsigned long pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_PARAMETER) return ProcessState::Ended;  // no process has that id
        if (error == ERROR_ACCESS_DENIED) return ProcessState::Running;    // another user's process
        return ProcessState::Unknown;
    }
    // A process that ended stays known while a handle to it is open: ask whether it has ended.
    const DWORD wait = WaitForSingleObject(process, 0);
    CloseHandle(process);
    if (wait == WAIT_OBJECT_0) return ProcessState::Ended;
    if (wait == WAIT_TIMEOUT) return ProcessState::Running;
    return ProcessState::Unknown;
}

}  // namespace durable_files
