// One raw print job, step by step, against a small spooler interface. Plain C++ without Qt, so the
// Windows spooler binding (win32/winspool_spooler) and its tests build with mingw alone; the CUPS
// binding and the Qt-facing WindowsRawPrinter (raw_printer.h) use the same steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory_resource>
#include <string>
#include <string_view>

namespace raw_printer_job {

// Every native block of one job (texts, cells, records, the copy of the bytes) comes from here and
// is released at once when the job ends, whatever the outcome.
class Arena {
public:
    explicit Arena(std::pmr::memory_resource* upstream = std::pmr::get_default_resource()) : resource_(upstream) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* allocate(std::size_t size, std::size_t alignment) { return resource_.allocate(size ? size : 1, alignment); }
    // A zeroed cell for one value of a trivial type (a handle, a count, a record).
    template <typename T>
    T* cell() {
        void* block = allocate(sizeof(T), alignof(T));
        return ::new (block) T{};
    }
    // A zero-terminated copy of a UTF-16 text.
    char16_t* text(std::u16string_view value);
    // A copy of the bytes in a block of their length.
    unsigned char* copy(const unsigned char* bytes, std::size_t size);

private:
    std::pmr::monotonic_buffer_resource resource_;
};

// The spooler as the job sees it. The results are the spooler functions' own: 0 is a failure where
// the job looks at the result; the others are not looked at.
class Spooler {
public:
    virtual ~Spooler() = default;
    // Opens the printer known under this name (zero-terminated UTF-16 in the arena).
    virtual int open(Arena& arena, const char16_t* printer) = 0;
    // Starts a document of that name and data type ("RAW"); answers the job id.
    virtual std::uint32_t startDocument(Arena& arena, const char16_t* document, const char16_t* dataType) = 0;
    virtual int startPage() = 0;
    // Writes count bytes of the block (in the arena); the count taken lands in *written (in the arena).
    virtual int write(const unsigned char* block, std::uint32_t count, std::uint32_t* written) = 0;
    virtual int endPage() = 0;
    virtual int endDocument() = 0;
    virtual int close() = 0;
};

enum class Failure { PrinterNotFound, DocumentRefused, NotSent };

// A failed job: which step failed and the sentence for the user.
class JobError : public std::exception {
public:
    JobError(Failure failure, std::u16string message);
    Failure failure() const noexcept { return failure_; }
    const std::u16string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Failure failure_;
    std::u16string message_;
    std::string utf8_;
};

// The sentence of a failure, the printer name between straight double quotes, in the Windows
// spooler's words (WindowsRawPrinter tells a printer that is not found in the desktop's own).
std::u16string messageFor(Failure failure, std::u16string_view printer);

// Runs one job: open, start the document ("RAW"), start the page, write all bytes in one call,
// end the page, end the document, close. A failed step throws JobError after the clean-up of the
// later steps (end the document once it was started, close once opened, release the arena).
// Whatever the spooler itself throws passes through the same clean-up unchanged.
void run(Spooler& spooler, std::u16string_view printer, const unsigned char* bytes, std::size_t size,
         std::u16string_view document, std::pmr::memory_resource* upstream = std::pmr::get_default_resource());

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string toUtf8(std::u16string_view text);

}  // namespace raw_printer_job
