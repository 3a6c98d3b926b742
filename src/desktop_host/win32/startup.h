// What the window program sets up before its window exists: a console for diagnostics when one
// is wanted, and COM for the main thread.
#pragma once

namespace startup {

enum class Console {
    None,      // no console: diagnostics are lost unless the caller redirected them
    Attached,  // joined the console of the process that started the program
    Opened,    // opened a console of its own because a debugger is present
};

// Joins the console of the process that started the program; when there is none and a debugger is
// present, opens one (OpenDebugConsole). On joining, standard output and error that have no
// target of their own (a GUI program starts without them) are re-opened on the console; streams
// the caller redirected to a file or pipe stay where they are.
Console prepareConsole();

// Opens a console and re-opens standard output and error on it. False when no console can be had.
bool OpenDebugConsole();

// CoInitializeEx apartment-threaded on the calling thread; the result is not checked (a second
// initialisation by the toolkit answers S_FALSE, which is fine).
void initialiseCom();
// Balances initialiseCom at the end of the run.
void uninitialiseCom();

}  // namespace startup
