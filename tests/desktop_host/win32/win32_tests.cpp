// Tests of the window program's Windows units, run under wine by scripts/test_win32.sh.
//     win32_tests [NAME-FILTER]
// What depends on how a program is started (its arguments, its console, its window at a given DPI)
// is checked in win32_probe, which this program starts.
#include "desktop_host/win32/command_line.h"
#include "desktop_host/win32/main_window.h"
#include "desktop_host/win32/placement.h"
#include "desktop_host/win32/resource_ids.h"
#include "desktop_host/win32/startup.h"
#include "desktop_host/win32/system_theme.h"
#include "desktop_host/win32/utf16_text.h"
#include "desktop_host/win32/version_resource.h"
#include "expected_version.h"
#include "harness.h"
#include "test_support.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using test_support::hex;
using test_support::widen;

namespace {

// --- Helpers -------------------------------------------------------------------------------------

std::wstring folderOfProgram() {
    std::wstring path(MAX_PATH, L'\0');
    // The count returned excludes the terminator, so resizing to it leaves just the path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    // The trailing separator is kept so a file name can be appended directly; with no separator,
    // npos + 1 wraps to 0 and the folder is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The probe is looked for next to this test program.
std::wstring probePath() { return folderOfProgram() + L"win32_probe.exe"; }

std::wstring temporaryFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    // With 0 as the unique number the call creates an empty file under a new name. The file
    // therefore exists before the probe writes to it, and each caller deletes it afterwards.
    GetTempFileNameW(folder, L"mox", 0, file);
    return file;
}

std::string readFile(const std::wstring& path) {
    std::string content;
    // A file that cannot be opened reads as empty rather than failing.
    if (std::FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) content.append(buffer, n);
        std::fclose(f);
    }
    return content;
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // E.g. one held backslash before a quote writes three: two for the backslash, one to
        // escape the quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // E.g. a final single backslash becomes two, so the closing quote still ends the argument.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Splits on '\n' and strips one '\r', so CRLF and LF files give the same lines. An empty text
// gives no lines, and a final newline adds no empty last line, but blank lines between others are
// kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string unhex(const std::string& digits) {
    std::string out;
    // Each two hex digits become one byte, e.g. "41" gives 'A'. An odd trailing digit is ignored.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// A debugger's loop: lets the probe run to its end while IsDebuggerPresent is true inside it.
void debugUntilExit(const PROCESS_INFORMATION& process) {
    // Every event must be answered with ContinueDebugEvent, or the probe's threads stay suspended.
    for (;;) {
        DEBUG_EVENT event{};
        // With no event for 30 s the probe is killed and detached so that runProbe's own wait
        // still returns.
        if (!WaitForDebugEvent(&event, 30000)) {
            CHECK(!"the debugged probe sent no event for 30 s");
            TerminateProcess(process.hProcess, 99);
            DebugActiveProcessStop(process.dwProcessId);
            return;
        }
        DWORD continuation = DBG_CONTINUE;
        // The system hands the debugger open handles to the image files; the debugger must close
        // them itself.
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
            CloseHandle(event.u.CreateProcessInfo.hFile);
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        // Breakpoints, such as the one the loader raises at start, count as handled. Any other
        // exception is passed back so the probe's own handlers see it, as they would without a
        // debugger.
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            continuation = DBG_EXCEPTION_NOT_HANDLED;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
        // The exit event is answered first, then the loop ends and runProbe collects the exit
        // code.
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return;
    }
}

// When both are set, captureOutput wins and nullOutput is ignored.
struct ProbeOptions {
    bool debugged = false;       // started under this program as its debugger
    bool captureOutput = false;  // standard output and error into a pipe
    bool nullOutput = false;     // standard output and error to NUL
};

struct ProbeRun {
    // Stays -1 when the probe cannot be started, so a failed start never reads as success (0).
    DWORD exitCode = DWORD(-1);
    std::string report;  // lines the probe wrote to its report file
    std::string output;  // what it wrote on its standard streams, when captured
};

// Starts the probe detached from any console (as the desktop starts a GUI program) and waits for it.
ProbeRun runProbe(const std::wstring& mode, const std::wstring& parameters, ProbeOptions options = {}) {
    ProbeRun run;
    const std::wstring report = temporaryFile();
    // The probe gets its mode, then the report file, then the caller's parameters, which the
    // caller must already have quoted.
    std::wstring commandLine = quoteArgument(probePath()) + L" " + mode + L" " + quoteArgument(report);
    if (!parameters.empty()) commandLine += L" " + parameters;

    // Inheritable, so the pipe's write end or NUL can be handed to the probe.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (options.captureOutput) {
        CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
        // Only the write end goes to the probe; the read end stays with this program.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    } else if (options.nullOutput) {
        writeEnd = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               0, nullptr);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Standard handles are passed only when there is one; otherwise the probe starts with none, as
    // from the desktop.
    if (writeEnd) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
    }
    // CreateProcessW may write into the command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    // DETACHED_PROCESS gives the probe no console. DEBUG_ONLY_THIS_PROCESS makes this thread its
    // debugger, which is why debugUntilExit runs here on the same thread.
    const DWORD flags = DETACHED_PROCESS | (options.debugged ? DEBUG_ONLY_THIS_PROCESS : 0);
    PROCESS_INFORMATION process{};
    // Handles are inherited only when standard handles are passed.
    const BOOL started = CreateProcessW(probePath().c_str(), mutableLine.data(), nullptr, nullptr, writeEnd != nullptr,
                                        flags, nullptr, nullptr, &startup, &process);
    // This program's copy of the write end must be closed. Otherwise the read loop below never
    // sees the pipe end once the probe exits.
    if (writeEnd) CloseHandle(writeEnd);
    // On failure the report file is removed and the run returns with exit code -1 and no output.
    if (!CHECK(started)) {
        if (readEnd) CloseHandle(readEnd);
        DeleteFileW(report.c_str());
        return run;
    }
    if (options.debugged) debugUntilExit(process);
    // A probe still running after 30 s is killed with code 99, which then becomes the exit code
    // read below.
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) {
        CHECK(!"the probe did not end within 30 s");
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Reads until ReadFile fails or returns nothing, which happens once every write end is closed.
    if (readEnd) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) run.output.append(buffer, read);
        CloseHandle(readEnd);
    }
    run.report = readFile(report);
    DeleteFileW(report.c_str());
    // Lines starting with "arg " carry hex data for
    // collectCommandLine_keepsOrderWithoutProgramPath. Every other report line is shown as a note.
    for (const std::string& line : splitLines(run.report))
        if (line.rfind("arg ", 0) != 0) harness::note("probe: " + line);
    return run;
}

// A value under HKEY_CURRENT_USER for the length of a test; the old one comes back afterwards.
class ScopedUserValue {
public:
    // The first call only asks for the size; the second reads the bytes. type_ keeps the old kind,
    // so the destructor restores it exactly, even when a test wrote a different kind.
    ScopedUserValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
        DWORD size = 0;
        had_ = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (had_) {
            old_.resize(size);
            RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type_, old_.data(), &size);
        }
    }
    // Puts the old value back, or deletes the value if there was none before the test.
    ~ScopedUserValue() {
        if (had_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, type_, old_.data(), DWORD(old_.size()));
        else
            remove();
    }
    bool setDword(DWORD value) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
    }
    bool setText(const wchar_t* text) {
        // The size is in bytes and includes the terminator, e.g. "0" takes 4 bytes.
        return RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, REG_SZ, text,
                               DWORD((std::wcslen(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    // Deletes the value only; the key stays.
    void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_); }

private:
    // Only the pointers are kept, so the strings must outlive the object; the callers here pass
    // literals or personalizeKey.
    const wchar_t* key_;
    const wchar_t* name_;
    bool had_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> old_;
};

// A hidden top-level window of the program's own, for the calls that take one.
class TestWindow {
public:
    // A second TestWindow fails to register the class again, but the class already registered with
    // the same procedure is still found by CreateWindowExW.
    TestWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MoxaTestWindow";
        RegisterClassW(&windowClass);
        // The window is never shown: WS_VISIBLE is not set and ShowWindow is never called.
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~TestWindow() {
        if (handle) DestroyWindow(handle);
    }
    HWND handle = nullptr;
};

// Turns the values into words so that CHECK_EQ compares and prints them readably; an empty
// optional is "unreadable".
std::string show(std::optional<bool> light) { return light ? (*light ? "light" : "dark") : "unreadable"; }
// Untouched, and any value outside the three, ends up as "untouched" after the switch.
std::string show(system_theme::TitleBar bar) {
    switch (bar) {
        case system_theme::TitleBar::Light:
            return "light";
        case system_theme::TitleBar::Dark:
            return "dark";
        case system_theme::TitleBar::Untouched:
            break;
    }
    return "untouched";
}

// A file's whole version block, for the values the application does not read.
class VersionFile {
public:
    explicit VersionFile(const std::wstring& path) {
        DWORD ignored = 0;
        // A missing file or one without a block gives size 0 and so an empty block.
        block_.assign(GetFileVersionInfoSizeW(path.c_str(), &ignored), 0);
        // A block that cannot be read is cleared, so value() reports every query as missing.
        if (!block_.empty() && !GetFileVersionInfoW(path.c_str(), 0, DWORD(block_.size()), block_.data()))
            block_.clear();
    }
    // The value's bytes and its length as VerQueryValueW counts it; null when missing.
    std::pair<const void*, UINT> value(const std::wstring& query) {
        void* data = nullptr;
        UINT length = 0;
        if (block_.empty() || !VerQueryValueW(block_.data(), query.c_str(), &data, &length)) return {nullptr, 0};
        return {data, length};
    }
    std::string text(const std::wstring& name) {
        // The key is the language and code page the test expects below as the translation: 0x0409
        // and 1252 (0x04E4).
        const auto [data, length] = value(L"\\StringFileInfo\\040904E4\\" + name);
        return data ? command_line::WideToUtf8(static_cast<const wchar_t*>(data)) : "<none>";
    }

private:
    std::vector<BYTE> block_;
};

const wchar_t* const personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

}  // namespace

// --- Arguments -----------------------------------------------------------------------------------

TEST_CASE(wideToUtf8_convertsOrGivesEmpty) {
    struct Row {
        const char* name;
        std::wstring input;
        std::string expected;
    };
    // Any lone or misordered surrogate makes the whole result empty, not just the bad unit.
    const Row rows[] = {
        {"empty stays empty", L"", ""},
        {"ascii", L"--verbose", "--verbose"},
        {"non-ASCII", L"Caf\u00e9 \u20a6 \u2713", "Caf\xC3\xA9 \xE2\x82\xA6 \xE2\x9C\x93"},
        {"pair outside the BMP", L"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"},
        {"lone high surrogate at the end", L"abc\xD800", ""},
        {"lone high surrogate before text", L"\xD800z", ""},
        {"lone low surrogate", L"\xDC00x", ""},
        {"pair in the wrong order", L"\xDE00\xD83D", ""},
    };
    for (const Row& row : rows) {
        harness::note(row.name);
        CHECK_EQ(command_line::WideToUtf8(row.input.c_str()), row.expected);
        // The portable twin follows the same rules.
        CHECK_EQ(utf16_text::toUtf8(
                     std::u16string_view(reinterpret_cast<const char16_t*>(row.input.data()), row.input.size())),
                 row.expected);
    }
    // Null converts to an empty string.
    CHECK_EQ(command_line::WideToUtf8(nullptr), std::string());
}

TEST_CASE(collectCommandLine_keepsOrderWithoutProgramPath) {
    // The arguments cover an empty one, a lone surrogate, spaces, quotes and a trailing backslash.
    // Each is quoted by quoteArgument, so the probe must get it back unchanged.
    const std::vector<std::wstring> arguments = {L"first",     L"",           L"\xD800",     L"Caf\u00e9 \u2713",
                                                 L"two words", L"say \"hi\"", L"trailing\\", L"last"};
    // The lone surrogate is expected as "", following WideToUtf8's rules above.
    const std::vector<std::string> expected = {"first",     "",           "",           "Caf\xC3\xA9 \xE2\x9C\x93",
                                               "two words", "say \"hi\"", "trailing\\", "last"};
    std::wstring parameters;
    for (const std::wstring& argument : arguments)
        parameters += (parameters.empty() ? L"" : L" ") + quoteArgument(argument);
    const ProbeRun run = runProbe(L"args", parameters);
    CHECK_EQ(run.exitCode, DWORD(0));
    std::vector<std::string> collected;
    for (const std::string& line : splitLines(run.report))
        if (line.rfind("arg ", 0) == 0) collected.push_back(unhex(line.substr(4)));
    CHECK_EQ(collected, expected);
}

// --- Main window ---------------------------------------------------------------------------------

struct PlacementRow {
    unsigned dpi;
    placement::Rect expected;
};
// Each value is the 96-DPI one times dpi/96, cut toward zero. At 120 the factor is 1.25: 1366
// gives 1707.5, so 1707, and 10 gives 12.5, so 12. At 144 the factor is 1.5: 1366 gives 2049 and
// 800 gives 1200.
const PlacementRow placementRows[] = {
    {96, {10, 10, 1366, 800}},
    {120, {12, 12, 1707, 1000}},  // 125 %: the halves are cut off
    {144, {15, 15, 2049, 1200}},  // 150 %
};

TEST_CASE(placement_scalesAndTruncates) {
    for (const PlacementRow& row : placementRows) CHECK_EQ(placement::mainWindow(row.dpi), row.expected);
}

// A real window, in a program started while the desktop runs at each DPI, gets the scaled outer size.
TEST_CASE(mainWindow_placedAtMonitorDpi) {
    // The DPI is set before each probe starts, and the old value is restored after the test.
    ScopedUserValue logPixels(L"Control Panel\\Desktop", L"LogPixels");
    for (const PlacementRow& row : placementRows) {
        harness::note("DPI " + std::to_string(row.dpi));
        CHECK(logPixels.setDword(row.dpi));
        const auto& r = row.expected;
        // The probe gets the DPI and the expected x, y, width and height to compare with its own
        // window.
        const std::wstring parameters = std::to_wstring(row.dpi) + L" " + std::to_wstring(r.x) + L" " +
                                        std::to_wstring(r.y) + L" " + std::to_wstring(r.width) + L" " +
                                        std::to_wstring(r.height);
        CHECK_EQ(runProbe(L"window", parameters).exitCode, DWORD(0));
    }
}

TEST_CASE(systemTheme_followsAppsUseLightTheme) {
    // The user's setting is restored when the test ends, whatever the rows left behind.
    ScopedUserValue mode(personalizeKey, L"AppsUseLightTheme");
    TestWindow window;
    if (!CHECK(window.handle)) return;
    struct Row {
        const char* name;
        int dword;  // -1: no value; -2: a text instead of a number
        std::optional<bool> light;
        system_theme::TitleBar titleBar;
    };
    // One window through all rows: switching the mode while the program runs switches the title bar.
    const Row rows[] = {
        {"dark mode", 0, false, system_theme::TitleBar::Dark},
        {"light mode", 1, true, system_theme::TitleBar::Light},
        {"dark again", 0, false, system_theme::TitleBar::Dark},
        {"any other number is light", 2, true, system_theme::TitleBar::Light},
        {"no value (older systems)", -1, std::nullopt, system_theme::TitleBar::Untouched},
        {"not a number", -2, std::nullopt, system_theme::TitleBar::Untouched},
    };
    for (const Row& row : rows) {
        harness::note(row.name);
        // -1 deletes the value. -2 stores the text "0", which must read as unreadable, not as
        // dark.
        if (row.dword >= 0) CHECK(mode.setDword(DWORD(row.dword)));
        if (row.dword == -1) mode.remove();
        if (row.dword == -2) CHECK(mode.setText(L"0"));
        // Zero is dark and any other number is light, as the rows show.
        CHECK_EQ(show(system_theme::appsUseLightTheme()), show(row.light));
        const system_theme::ThemeOutcome applied = system_theme::ApplySystemTheme(window.handle);
        CHECK_EQ(show(applied.titleBar), show(row.titleBar));
        // wine draws no dark title bars, but its window manager takes the attribute.
        CHECK_EQ(applied.accepted, row.titleBar != system_theme::TitleBar::Untouched);
        // The colour-change message re-applies the theme and reports the new outcome.
        const auto followed = system_theme::followThemeChange(window.handle, WM_DWMCOLORIZATIONCOLORCHANGED);
        if (CHECK(followed)) CHECK_EQ(show(followed->titleBar), show(row.titleBar));
    }
    // WM_SETTINGCHANGE, as sent here, is not followed, and nothing comes back.
    CHECK(!system_theme::followThemeChange(window.handle, WM_SETTINGCHANGE));
}

// --- Resources -----------------------------------------------------------------------------------

TEST_CASE(versionBlock_readFromTheProgram) {
    // The EXPECT_ values come from expected_version.h.
    const auto block = version_resource::read(probePath().c_str());
    if (CHECK(block)) {
        CHECK_EQ(block->companyName, std::string(EXPECT_COMPANY));
        CHECK_EQ(block->productName, std::string(EXPECT_PRODUCT));
        CHECK_EQ(block->productVersion, std::string(EXPECT_VERSION_TEXT));
    }
    // readOwn reads this test program's own block.
    const auto own = version_resource::readOwn();
    if (CHECK(own)) CHECK_EQ(own->productVersion, std::string(EXPECT_VERSION_TEXT));

    // The rest of the block, as Explorer shows it.
    VersionFile file(probePath());
    CHECK_EQ(file.text(L"FileDescription"), std::string(EXPECT_DESCRIPTION));
    CHECK_EQ(file.text(L"FileVersion"), std::string(EXPECT_VERSION_TEXT));
    CHECK_EQ(file.text(L"InternalName"), std::string("moxalune"));
    CHECK_EQ(file.text(L"OriginalFilename"), std::string("moxalune.exe"));
    // The root query "\\" gives the fixed-size VS_FIXEDFILEINFO part.
    const auto [fixedData, fixedLength] = file.value(L"\\");
    if (CHECK(fixedData) && CHECK_EQ(fixedLength, UINT(sizeof(VS_FIXEDFILEINFO)))) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);
        const DWORD high = MAKELONG(EXPECT_VERSION_MINOR, EXPECT_VERSION_MAJOR);
        const DWORD low = MAKELONG(EXPECT_VERSION_BUILD, EXPECT_VERSION_PATCH);
        CHECK_EQ(fixed->dwFileVersionMS, high);
        CHECK_EQ(fixed->dwFileVersionLS, low);
        CHECK_EQ(fixed->dwProductVersionMS, high);
        CHECK_EQ(fixed->dwProductVersionLS, low);
        CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));
    }
    const auto [translationData, translationLength] = file.value(L"\\VarFileInfo\\Translation");
    // The translation is a pair of WORDs (language, then code page), 4 bytes in all.
    if (CHECK(translationData) && CHECK_EQ(translationLength, UINT(4))) {
        const auto* translation = static_cast<const WORD*>(translationData);
        CHECK_EQ(translation[0], WORD(0x0409));
        CHECK_EQ(translation[1], WORD(1252));
    }

    // Files without a version block answer none.
    const std::wstring plain = temporaryFile();
    CHECK(!version_resource::read(plain.c_str()));
    DeleteFileW(plain.c_str());
    CHECK(!version_resource::read(L"C:\\no such folder\\moxalune.exe"));
}

TEST_CASE(resources_manifestAndIcon) {
    // Null looks in this test program itself; the manifest is resource 1.
    HRSRC manifestResource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (CHECK(manifestResource)) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(nullptr, manifestResource)));
        const std::string manifest(text, SizeofResource(nullptr, manifestResource));
        for (const char* needle : {"level=\"asInvoker\"", ">PerMonitorV2</dpiAwareness>",
                                   "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
            harness::check(manifest.find(needle) != std::string::npos, needle, __FILE__, __LINE__,
                           " not in the manifest");
    }
    // The system read the manifest: the program is aware of each monitor's DPI.
    const DPI_AWARENESS_CONTEXT awareness = GetThreadDpiAwarenessContext();
    // Checks what the system applied, not only what the manifest says.
    CHECK_EQ(int(GetAwarenessFromDpiAwarenessContext(awareness)), int(DPI_AWARENESS_PER_MONITOR_AWARE));
    if (!AreDpiAwarenessContextsEqual(awareness, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        harness::skip("the system reports per-monitor awareness, but not its second version");

        // Icon group 101: every size from 16 to 256 pixels, 32-bit colour.
#pragma pack(push, 2)
    struct GroupEntry {
        // Packing to 2 matches the resource's 14-byte entries; natural alignment would pad them to
        // 16 and misread every entry after the first.
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
    struct Group {
        WORD reserved, type, count;
        GroupEntry entries[1];
    };
#pragma pack(pop)
    HRSRC groupResource = FindResourceW(nullptr, MAKEINTRESOURCEW(MOXA_ICON_ID), RT_GROUP_ICON);
    if (CHECK(groupResource)) {
        const auto* group = static_cast<const Group*>(LockResource(LoadResource(nullptr, groupResource)));
        std::vector<int> sizes;
        for (int i = 0; i < group->count; ++i) {
            // A width byte of 0 means 256 pixels.
            sizes.push_back(group->entries[i].width ? group->entries[i].width : 256);
            CHECK_EQ(group->entries[i].bitCount, WORD(32));
        }
        // Sizes are compared in the order the group lists them.
        CHECK_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    }
    // Drawn with transparency: the corner is clear, the middle solid.
    if (HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MOXA_ICON_ID),
                                                   IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR))) {
        ICONINFO info{};
        GetIconInfo(icon, &info);
        BITMAPINFO format{};
        // A negative height asks for top-down rows, so pixels[row * 256 + column] starts at the
        // top-left. 32-bit BI_RGB puts alpha in the top byte.
        format.bmiHeader = {sizeof(BITMAPINFOHEADER), 256, -256, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<DWORD> pixels(256 * 256);
        HDC screen = GetDC(nullptr);
        CHECK_EQ(GetDIBits(screen, info.hbmColor, 0, 256, pixels.data(), &format, DIB_RGB_COLORS), 256);
        ReleaseDC(nullptr, screen);
        // Top-left corner fully transparent; row 128, column 40 fully opaque.
        CHECK_EQ(pixels[0] >> 24, DWORD(0));
        CHECK_EQ(pixels[128 * 256 + 40] >> 24, DWORD(255));
        // GetIconInfo creates both bitmaps, and the caller must delete them.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    } else {
        CHECK(!"the 256-pixel icon does not load");
    }
    TestWindow window;
    // setProgramIcon must set both the large and the small icon.
    if (CHECK(window.handle) && CHECK(main_window::setProgramIcon(window.handle))) {
        CHECK(SendMessageW(window.handle, WM_GETICON, ICON_BIG, 0));
        CHECK(SendMessageW(window.handle, WM_GETICON, ICON_SMALL, 0));
    }
}

// --- Start-up ------------------------------------------------------------------------------------

TEST_CASE(com_apartmentThreadedUntilUninitialised) {
    // A thread of its own, so nothing else in this program has touched COM on it.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            // The thread is new, so initialiseCom alone decides its apartment.
            startup::initialiseCom();
            APTTYPE type{};
            APTTYPEQUALIFIER qualifier{};
            if (CHECK_EQ(CoGetApartmentType(&type, &qualifier), S_OK))
                CHECK(type == APTTYPE_STA || type == APTTYPE_MAINSTA);
            // Asking for a multithreaded apartment afterwards fails with RPC_E_CHANGED_MODE. The
            // failed call adds no count, so one uninitialiseCom must end COM on the thread, as the
            // next check requires.
            CHECK_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
            startup::uninitialiseCom();
            CHECK_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
            return 0;
        },
        nullptr, 0, nullptr);
    if (CHECK(thread)) {
        // The checks run on the thread, so the test waits for it before ending.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

// Started from the desktop (no console to join) without a debugger: no console exists.
TEST_CASE(console_noneWithoutParentConsoleOrDebugger) {
    // With no console here and DETACHED_PROCESS, the probe has none to join.
    FreeConsole();
    CHECK_EQ(runProbe(L"no-console", L"").exitCode, DWORD(0));
}

// Started from the desktop under a debugger: a console of its own shows the diagnostics. The
// probe's streams start on NUL, because wine's C runtime can only re-open a stream that has a handle.
TEST_CASE(console_debuggerOpensOne) {
    // This program drops its console first, so the probe has no parent console to join.
    FreeConsole();
    ProbeOptions options;
    options.debugged = true;
    options.nullOutput = true;
    CHECK_EQ(runProbe(L"debugger", L"", options).exitCode, DWORD(0));
}

// Started from a console window: the program joins it.
TEST_CASE(console_joinsTheParentConsole) {
    FreeConsole();
    // This console is the one the probe, started detached, must find as its parent's.
    if (!CHECK(AllocConsole())) return;
    CHECK_EQ(runProbe(L"attach", L"").exitCode, DWORD(0));
    // Freed again, so later tests start without a console.
    FreeConsole();
}

// Started from a console with its output redirected: the output stays redirected.
TEST_CASE(console_keepsRedirectedOutput) {
    FreeConsole();
    if (!CHECK(AllocConsole())) return;
    ProbeOptions options;
    // The probe's standard streams are the pipe, while its parent has a console it could join
    // instead.
    options.captureOutput = true;
    const ProbeRun run = runProbe(L"redirected", L"", options);
    // The console is freed before the checks, so a failing check cannot leave it behind.
    FreeConsole();
    CHECK_EQ(run.exitCode, DWORD(0));
    // The line may end in "\n" or "\r\n", depending on how the runtime writes text.
    CHECK(run.output.find("moxa-probe-redirected\n") != std::string::npos ||
          run.output.find("moxa-probe-redirected\r\n") != std::string::npos);
    // Output written through std::cout must also reach the pipe.
    CHECK(run.output.find("moxa-probe-redirected-cout") != std::string::npos);
}

int wmain(int argc, wchar_t** argv) {
    // The optional first argument selects tests by name; without it, or when it is empty, null is
    // passed and every test runs.
    const std::string filter = argc > 1 ? command_line::WideToUtf8(argv[1]) : std::string();
    return harness::runAll(filter.empty() ? nullptr : filter.c_str());
}
