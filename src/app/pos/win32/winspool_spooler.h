// The Windows print spooler ("winspool.drv") behind the raw job's steps. Qt-free; built only for
// Windows. The library is loaded, and each function looked up by its export name, on first use,
// that is inside the worker that runs the first job. A library or function that is missing fails
// with std::system_error (the platform's error), never with a job failure.
#pragma once

#include "app/pos/raw_printer_job.h"

#include <memory>
#include <string>

namespace winspool_spooler {

// The system's spooler; its functions are loaded once for the run and shared by every job.
std::unique_ptr<raw_printer_job::Spooler> make();

// The same binding over a library of another name, with its own table (tests: a missing library).
std::unique_ptr<raw_printer_job::Spooler> makeFromLibrary(std::wstring library);

}  // namespace winspool_spooler
