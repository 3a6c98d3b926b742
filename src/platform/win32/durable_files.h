// The Windows steps of the durable file write and of judging what a dead program left behind.
// Qt-free; built only for Windows (tested under wine).
#pragma once

namespace durable_files {

// Puts the complete file `from` in the place of `to` in one step, written through to the disk:
// a reader, a kill or a power cut sees the old file or the new one, never neither. When another
// program holds `to` open so that it cannot be replaced, the step is tried again for a moment and
// then given up, `to` keeping its old content. Answers 0, or the system's error code.
unsigned long replace(const wchar_t* from, const wchar_t* to);

enum class ProcessState { Running, Ended, Unknown };

// Whether the process of that id still runs (a process of another user counts as running).
ProcessState processState(unsigned long pid);

}  // namespace durable_files
