// The durable write's Windows steps under wine: the one-step replace, also over a file that
// another handle holds open, and telling a running process from one that has ended.
//     test_durable_files            runs the tests
//     test_durable_files exit       ends at once (the child whose id the tests judge)
#include "harness.h"
#include "platform/win32/durable_files.h"

#include <windows.h>

#include <string>

namespace {

std::wstring folder() {
    // The folder is built once per process by the static's initializer. Its name carries the
    // process id, so runs side by side use separate folders.
    static const std::wstring path = [] {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring f = std::wstring(temp) + L"moxa-durable-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(f.c_str(), nullptr);
        return f;
    }();
    return path;
}

// Every test file lives inside the one per-process folder.
std::wstring file(const wchar_t* name) { return folder() + L"\\" + name; }

void writeFile(const std::wstring& path, const std::string& content) {
    // CREATE_ALWAYS creates or truncates the file. If the open fails, nothing is written and no
    // error is reported.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE) {
        WriteFile(h, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(h);
    }
}

// The file's content, or "<missing>".
std::string readFile(const std::wstring& path) {
    // Read access is shared with writers and deleters, so the content can still be read while
    // another handle has the file open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) content.append(block, got);
    CloseHandle(h);
    return content;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_CASE(replacesTheOldFile) {
    writeFile(file(L"outbox.json"), "old");
    writeFile(file(L"outbox.json.tmp"), "new");
    // A return of 0 means success. The check afterwards confirms the temporary name is gone, so
    // the file was moved rather than copied.
    CHECK_EQ(durable_files::replace(file(L"outbox.json.tmp").c_str(), file(L"outbox.json").c_str()), 0ul);
    CHECK_EQ(readFile(file(L"outbox.json")), std::string("new"));
    CHECK(!exists(file(L"outbox.json.tmp")));
}

TEST_CASE(createsAMissingFile) {
    // The target is deleted first, so this exercises replacing onto a name that does not exist.
    DeleteFileW(file(L"first.json").c_str());
    writeFile(file(L"first.json.tmp"), "first");
    CHECK_EQ(durable_files::replace(file(L"first.json.tmp").c_str(), file(L"first.json").c_str()), 0ul);
    CHECK_EQ(readFile(file(L"first.json")), std::string("first"));
}

// Another program reads the outbox and shares neither writing nor deleting: the replace is
// refused and the old outbox stays whole, also once that program lets go.
TEST_CASE(aTargetHeldOpenKeepsItsOldContent) {
    writeFile(file(L"held.json"), "old");
    writeFile(file(L"held.json.tmp"), "new");
    // This handle shares reading only, so any open that asks for write or delete access to this
    // file is refused while it stays open.
    HANDLE reader = CreateFileW(file(L"held.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(reader != INVALID_HANDLE_VALUE);
    const unsigned long error = durable_files::replace(file(L"held.json.tmp").c_str(), file(L"held.json").c_str());
    CHECK(error != 0);
    // The handle is closed before the content is read back, so the check holds even after the
    // other program lets go.
    CloseHandle(reader);
    CHECK_EQ(readFile(file(L"held.json")), std::string("old"));
    CHECK_EQ(readFile(file(L"held.json.tmp")), std::string("new"));  // the caller removes it
}

// A reader that shares deleting: whatever the system allows, the file is never gone.
TEST_CASE(aTargetOpenWithDeleteSharingIsNeverLost) {
    writeFile(file(L"shared.json"), "old");
    writeFile(file(L"shared.json.tmp"), "new");
    HANDLE reader = CreateFileW(file(L"shared.json").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(reader != INVALID_HANDLE_VALUE);
    const unsigned long error = durable_files::replace(file(L"shared.json.tmp").c_str(), file(L"shared.json").c_str());
    CloseHandle(reader);
    // Either outcome passes, but the content must agree with the returned code: "new" only when 0
    // came back.
    CHECK_EQ(readFile(file(L"shared.json")), std::string(error == 0 ? "new" : "old"));
    // The note records which outcome this system produced.
    harness::note(error == 0 ? "replaced while shared for deleting" : "refused while shared for deleting");
}

TEST_CASE(aMissingSourceFailsAndKeepsTheTarget) {
    writeFile(file(L"kept.json"), "old");
    CHECK(durable_files::replace(file(L"absent.tmp").c_str(), file(L"kept.json").c_str()) != 0);
    CHECK_EQ(readFile(file(L"kept.json")), std::string("old"));
}

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    // The buffer holds MAX_PATH characters. The string is then cut to the length
    // GetModuleFileNameW returns.
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

TEST_CASE(tellsARunningProcessFromAnEndedOne) {
    using durable_files::ProcessState;
    CHECK(durable_files::processState(GetCurrentProcessId()) == ProcessState::Running);

    // The path is quoted so spaces in it survive. The "exit" argument makes the child's wmain
    // return at once.
    std::wstring command = L"\"" + ownPath() + L"\" exit";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CREATE_SUSPENDED keeps the child from ending before the next check, so it must be reported
    // Running while suspended.
    CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                         &startup, &child));
    CHECK(durable_files::processState(child.dwProcessId) == ProcessState::Running);
    ResumeThread(child.hThread);
    // After the child is resumed, the wait is limited to 30000 ms, and WAIT_OBJECT_0 means it
    // ended within that time.
    CHECK_EQ(WaitForSingleObject(child.hProcess, 30000), DWORD(WAIT_OBJECT_0));
    // Ended, whether or not a handle still keeps the process known.
    CHECK(durable_files::processState(child.dwProcessId) == ProcessState::Ended);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // Once both handles are closed, the id must still be reported Ended.
    CHECK(durable_files::processState(child.dwProcessId) == ProcessState::Ended);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // When launched with "exit", the program returns 0 straight away and runs no tests. The
    // process test relies on this.
    if (argc > 1 && std::wstring(argv[1]) == L"exit") return 0;
    const int code = harness::runAll();
    WIN32_FIND_DATAW found{};
    // After all tests have run, each entry in the folder is deleted and then the folder itself is
    // removed. The result of runAll is returned whatever the cleanup does.
    HANDLE search = FindFirstFileW(file(L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW(file(found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder().c_str());
    return code;
}
