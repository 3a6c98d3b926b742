// A scripted spooler for the raw job's steps, and the table of cases both test programs run
// (tests/printing on Linux, test_winspool under wine). Qt-free.
#pragma once

#include "app/pos/raw_printer_job.h"

#include <cstdint>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

namespace fake_spooler {

using Log = std::vector<std::string>;

// Records the arena's release into the job's log.
class LoggingResource final : public std::pmr::memory_resource {
public:
    // The log is held by reference, so it must outlive this resource and any arena that uses it.
    explicit LoggingResource(Log& log) : log_(log) {}

private:
    // Allocation is forwarded to the global new/delete resource and leaves no trace in the log.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        // A run of deallocations adds a single "release" entry, because one is pushed only when
        // the last entry differs. An arena that frees several blocks therefore shows up once,
        // matching the one "release" that ends every expected log.
        if (log_.empty() || log_.back() != "release") log_.push_back("release");
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    // Two resources compare equal only when they are the same object.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    Log& log_;
};

// What each step answers.
struct Script {
    // Each field is the value the matching FakeSpooler call returns. The defaults are nonzero, and
    // each failing case sets one field to 0.
    int open = 1;
    std::uint32_t startDocument = 41;
    int startPage = 1;
    int write = 1;
    std::uint32_t shortBy = 0;  // bytes the write leaves out
    bool writeThrows = false;   // the spooler itself fails (a missing function)
    int endPage = 1;
    int endDocument = 1;
    int close = 1;
};

class FakeSpooler final : public raw_printer_job::Spooler {
public:
    // The script is copied in, while the log is shared by reference with the LoggingResource of
    // the same case.
    FakeSpooler(Script script, Log& log) : script_(script), log_(log) {}

    // The name passed in is kept as printer, so a test can compare it with kPrinter.
    int open(raw_printer_job::Arena&, const char16_t* name) override {
        log_.push_back("open");
        printer = name;
        return script_.open;
    }
    std::uint32_t startDocument(raw_printer_job::Arena&, const char16_t* name, const char16_t* type) override {
        log_.push_back("startDocument");
        document = name;
        dataType = type;
        return script_.startDocument;
    }
    int startPage() override {
        log_.push_back("startPage");
        return script_.startPage;
    }
    // When writeThrows is set, the throw comes before the block is recorded, so that write adds
    // nothing to bytes.
    int write(const unsigned char* block, std::uint32_t count, std::uint32_t* written) override {
        log_.push_back("write");
        if (script_.writeThrows) throw std::runtime_error("WritePrinter is missing");
        bytes.emplace_back(block, block + count);
        *written = count - (script_.shortBy < count ? script_.shortBy : count);
        return script_.write;
    }
    int endPage() override {
        log_.push_back("endPage");
        return script_.endPage;
    }
    int endDocument() override {
        log_.push_back("endDocument");
        return script_.endDocument;
    }
    int close() override {
        log_.push_back("close");
        return script_.close;
    }

    std::u16string printer, document, dataType;
    std::vector<std::vector<unsigned char>> bytes;  // one entry per write call

private:
    Script script_;
    Log& log_;
};

// One row of the table: the script for the steps, the calls expected in the log, and the message
// expected from the job.
struct JobCase {
    const char* name;
    Script script;
    Log calls;            // in order, "release" being the arena's
    std::u16string message;  // empty: the job succeeds; "!" the spooler's own failure passes
};

// The printer name has a non-ASCII character, so the name and the messages built from it are
// checked in UTF-16 beyond ASCII.
inline const std::u16string kPrinter = u"Counter \u00e9 1";

inline std::vector<JobCase> jobCases() {
    // whole is the log of a job that runs to its end; the arena's release comes after close.
    const Log whole{"open", "startDocument", "startPage", "write", "endPage", "endDocument", "close", "release"};
    // unsent drops endPage and keeps endDocument and close, which is the log the table expects
    // after any failed, short or throwing write.
    const Log unsent{"open", "startDocument", "startPage", "write", "endDocument", "close", "release"};
    Script openFails;
    openFails.open = 0;
    Script refused;
    refused.startDocument = 0;
    Script writeFails;
    writeFails.write = 0;
    Script shortWrite;
    shortWrite.shortBy = 1;
    // startPage, endPage, endDocument and close all answer 0 here, yet the row expects the whole
    // log and no message.
    Script unlooked;
    unlooked.startPage = 0;
    unlooked.endPage = 0;
    unlooked.endDocument = 0;
    unlooked.close = 0;
    Script throws;
    throws.writeThrows = true;
    // A refused document still expects close but no startPage or write. An unknown printer expects
    // nothing after open except the release.
    return {
        {"every step succeeds", Script{}, whole, u""},
        {"unknown printer", openFails, {"open", "release"},
         u"Windows could not find the printer \"Counter \u00e9 1\". Check it is switched on and plugged in."},
        {"document refused", refused, {"open", "startDocument", "close", "release"},
         u"\"Counter \u00e9 1\" did not accept the print job."},
        {"write fails", writeFails, unsent, u"The receipt could not be sent to \"Counter \u00e9 1\"."},
        {"short write", shortWrite, unsent, u"The receipt could not be sent to \"Counter \u00e9 1\"."},
        {"results that are not looked at", unlooked, whole, u""},
        {"spooler's own failure", throws, unsent, u"!"},
    };
}

}  // namespace fake_spooler
