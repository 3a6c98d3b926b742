// A GUI-subsystem program built like moxalune.exe (same units, same resources). win32_tests starts
// it in different ways to check what depends on how a program is started: its arguments, its
// console and its window at the monitor's DPI.
//     win32_probe MODE REPORT-FILE [PARAMETERS...]
// The checks go to REPORT-FILE; the exit code is the number of failed checks.
#include "desktop_host/win32/command_line.h"
#include "desktop_host/win32/main_window.h"
#include "desktop_host/win32/placement.h"
#include "desktop_host/win32/startup.h"
#include "harness.h"
#include "test_support.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <optional>
#include <string>

namespace {

using test_support::hex;
using test_support::widen;

// The whole text of the console this process is attached to; none without one.
std::optional<std::wstring> consoleText() {
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::optional<std::wstring> text;
    if (GetConsoleScreenBufferInfo(output, &info)) {
        text.emplace(std::size_t(info.dwSize.X) * std::size_t(info.dwSize.Y), L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output, text->data(), DWORD(text->size()), COORD{0, 0}, &read);
        text->resize(read);
    }
    CloseHandle(output);
    return text;
}

bool hasConsole() { return consoleText().has_value(); }

bool consoleShows(const std::string& marker) {
    return consoleText().value_or(L"").find(widen(marker)) != std::wstring::npos;
}

std::string marker(const char* what) {
    return "moxa-probe-" + std::string(what) + "-" + std::to_string(GetCurrentProcessId());
}

void argumentsMode(const std::vector<std::string>& args) {
    for (std::size_t i = 2; i < args.size(); ++i) harness::line("arg " + hex(args[i]));
}

void noConsoleMode() {
    CHECK(startup::prepareConsole() == startup::Console::None);
    CHECK(!hasConsole());
}

// A debugger watches and there is no console to join: the program opens its own, and what it
// writes on either stream, through C or C++ streams, appears there.
void debuggerMode() {
    CHECK(IsDebuggerPresent());
    if (!CHECK(startup::prepareConsole() == startup::Console::Opened)) return;
    const std::string out = marker("stdout"), err = marker("stderr"), cerr = marker("cerr");
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", err.c_str());
    std::cerr << cerr << std::endl;
    CHECK(consoleShows(out));
    CHECK(consoleShows(err));
    CHECK(consoleShows(cerr));
}

// Started from a console, without redirection: the program joins that console.
void attachMode() {
    if (!CHECK(startup::prepareConsole() == startup::Console::Attached)) return;
    CHECK(hasConsole());
    if (_fileno(stderr) < 0) {
        harness::skip(
            "stderr not re-opened on the console: wine's C runtime refuses to re-open a stream that "
            "started without a handle");
        return;
    }
    const std::string err = marker("attached");
    std::fprintf(stderr, "%s\n", err.c_str());
    std::fflush(stderr);
    CHECK(consoleShows(err));
}

// Started from a console with the output redirected: joining the console keeps the redirection.
void redirectedMode() {
    CHECK(startup::prepareConsole() == startup::Console::Attached);
    const std::string err = "moxa-probe-redirected";
    std::fprintf(stderr, "%s\n", err.c_str());
    std::fflush(stderr);
    std::cout << "moxa-probe-redirected-cout" << std::endl;
    CHECK(!consoleShows(err));
}

// The main window's place at the monitor's DPI: WINDOW DPI X Y WIDTH HEIGHT.
void windowMode(const std::vector<std::string>& args) {
    if (!CHECK_EQ(args.size(), std::size_t(7))) return;
    const unsigned dpi = unsigned(std::stoul(args[2]));
    const placement::Rect expected{std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]), std::stoi(args[6])};
    CHECK_EQ(main_window::monitorDpi(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)), dpi);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MoxaProbeWindow";
    CHECK(RegisterClassW(&windowClass));
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Moxalune - Inventory & POS", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!CHECK(window)) return;
    CHECK(main_window::placeMainWindow(window));
    RECT outer{};
    GetWindowRect(window, &outer);
    CHECK_EQ(test_support::toRect(outer), expected);
    CHECK(!IsWindowVisible(window));  // placing does not show it: the program shows it maximized later

    // Shown maximized, the window keeps the place as its restored one.
    ShowWindow(window, SW_SHOWMAXIMIZED);
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    GetWindowPlacement(window, &place);
    CHECK(IsZoomed(window));
    CHECK_EQ(test_support::toRect(place.rcNormalPosition), expected);
    DestroyWindow(window);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::vector<std::string> args = command_line::CollectCommandLine();
    if (args.size() < 2) return 100;
    std::FILE* report = _wfopen(widen(args[1]).c_str(), L"w");
    if (!report) return 101;
    harness::sink() = report;
    const std::string& mode = args[0];
    if (mode == "args")
        argumentsMode(args);
    else if (mode == "no-console")
        noConsoleMode();
    else if (mode == "debugger")
        debuggerMode();
    else if (mode == "attach")
        attachMode();
    else if (mode == "redirected")
        redirectedMode();
    else if (mode == "window")
        windowMode(args);
    else
        harness::check(false, ("unknown mode " + mode).c_str(), __FILE__, __LINE__);
    std::fclose(report);
    return harness::failures();
}
