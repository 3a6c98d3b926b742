/*
 * Binds the raw printer job's spooler steps to the Windows spooler library, whose functions are
 * loaded by export name on first use. WindowsRawPrinterTable holds the library handle and one
 * function pointer per step, each filled under an exclusive slim reader/writer lock.
 * WinspoolSpooler forwards every step to the table's pointer and keeps the printer handle in a
 * cell of the job's arena: open fills that cell, and every later step reads it, so open must come
 * first. make shares one table for the default library across the run; makeFromLibrary gives each
 * spooler its own table.
 */
#include "app/pos/win32/winspool_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <system_error>

namespace winspool_spooler {

namespace {

using OpenPrinterFn = BOOL(WINAPI*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW);
using StartDocPrinterFn = DWORD(WINAPI*)(HANDLE, DWORD, LPBYTE);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using WritePrinterFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);

// Reads the thread's last Win32 error before doing anything else, so the code belongs to the call
// that just failed, and throws it with that call named in the message.
[[noreturn]] void failWithLastError(const std::string& what) {
    throw std::system_error(int(GetLastError()), std::system_category(), what);
}

// The library and its functions, each filled on first use. Jobs may run in several workers at
// once, so the look-ups are serialised; a filled entry never changes.
class WindowsRawPrinterTable {
public:
    explicit WindowsRawPrinterTable(std::wstring library) : library_(std::move(library)) {}

    OpenPrinterFn openPrinter() { return lookup(_openPrinter, "OpenPrinterW"); }
    StartDocPrinterFn startDoc() { return lookup(_startDoc, "StartDocPrinterW"); }
    HandleFn startPage() { return lookup(_startPage, "StartPagePrinter"); }
    WritePrinterFn write() { return lookup(_write, "WritePrinter"); }
    HandleFn endPage() { return lookup(_endPage, "EndPagePrinter"); }
    HandleFn endDoc() { return lookup(_endDoc, "EndDocPrinter"); }
    HandleFn close() { return lookup(_close, "ClosePrinter"); }

private:
    // The Release guard unlocks on every exit, including the throws below, so a failed look-up
    // leaves the lock free and a later call tries the library or function again.
    template <typename Fn>
    Fn lookup(Fn& entry, const char* name) {
        // A slim reader/writer lock: std::mutex is missing from mingw's win32 thread model.
        AcquireSRWLockExclusive(&lock_);
        struct Release {
            SRWLOCK* lock;
            ~Release() { ReleaseSRWLockExclusive(lock); }
        } release{&lock_};
        if (entry) return entry;
        if (!_winspool) {
            _winspool = LoadLibraryW(library_.c_str());
            if (!_winspool) {
                // wchar_t is 16 bits on Windows, so the library name is reread as UTF-16 only to
                // build the error text.
                const std::u16string_view name(reinterpret_cast<const char16_t*>(library_.c_str()), library_.size());
                failWithLastError("LoadLibraryW(" + raw_printer_job::toUtf8(name) + ")");
            }
        }
        FARPROC found = GetProcAddress(_winspool, name);
        if (!found) failWithLastError(std::string("GetProcAddress(") + name + ")");
        // FARPROC is cast through void* to reach the typed function pointer kept in the entry.
        entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
        return entry;
    }

    SRWLOCK lock_ = SRWLOCK_INIT;
    std::wstring library_;
    HMODULE _winspool = nullptr;
    OpenPrinterFn _openPrinter = nullptr;
    StartDocPrinterFn _startDoc = nullptr;
    HandleFn _startPage = nullptr;
    WritePrinterFn _write = nullptr;
    HandleFn _endPage = nullptr;
    HandleFn _endDoc = nullptr;
    HandleFn _close = nullptr;
};

// The spooler functions take non-const wide strings; char16_t and wchar_t share the 16-bit width
// on Windows, so this reinterprets the same text.
wchar_t* wide(const char16_t* text) { return const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(text)); }

class WinspoolSpooler final : public raw_printer_job::Spooler {
public:
    explicit WinspoolSpooler(std::shared_ptr<WindowsRawPrinterTable> table) : table_(std::move(table)) {}

    // The handle lives in the job's arena, not in the spooler, so it stays valid for every later
    // step of that job; the BOOL result is passed on as an int, nonzero on success.
    int open(raw_printer_job::Arena& arena, const char16_t* printer) override {
        handle_ = arena.cell<HANDLE>();
        return int(table_->openPrinter()(wide(printer), handle_, nullptr));
    }
    // The DOC_INFO_1W sits in the arena too; level 1 matches that struct, and a null output file
    // sends the job to the printer. The result is the spooler's job id, 0 on failure.
    std::uint32_t startDocument(raw_printer_job::Arena& arena, const char16_t* document, const char16_t* dataType) override {
        auto* info = arena.cell<DOC_INFO_1W>();
        info->pDocName = wide(document);
        info->pOutputFile = nullptr;
        info->pDatatype = wide(dataType);
        return std::uint32_t(table_->startDoc()(*handle_, 1, reinterpret_cast<LPBYTE>(info)));
    }
    int startPage() override { return int(table_->startPage()(*handle_)); }
    // WritePrinter takes a non-const buffer, hence the const_cast; the spooler stores the count of
    // bytes it took into written.
    int write(const unsigned char* block, std::uint32_t count, std::uint32_t* written) override {
        static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
        return int(table_->write()(*handle_, const_cast<unsigned char*>(block), DWORD(count), reinterpret_cast<LPDWORD>(written)));
    }
    int endPage() override { return int(table_->endPage()(*handle_)); }
    int endDocument() override { return int(table_->endDoc()(*handle_)); }
    int close() override { return int(table_->close()(*handle_)); }

private:
    std::shared_ptr<WindowsRawPrinterTable> table_;
    HANDLE* handle_ = nullptr;  // the cell in the job's arena
};

}  // namespace

std::unique_ptr<raw_printer_job::Spooler> make() {
    // A function-local static, built once on the first call, so every spooler from make shares one
    // table and the library is loaded once per run.
    static const auto table = std::make_shared<WindowsRawPrinterTable>(L"winspool.drv");
    return std::make_unique<WinspoolSpooler>(table);
}

// A fresh table for each spooler, so a missing library fails again on each spooler's first step.
std::unique_ptr<raw_printer_job::Spooler> makeFromLibrary(std::wstring library) {
    return std::make_unique<WinspoolSpooler>(std::make_shared<WindowsRawPrinterTable>(std::move(library)));
}

}  // namespace winspool_spooler
