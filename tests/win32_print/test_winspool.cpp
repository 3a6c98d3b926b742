// The raw job's steps built for Windows: the step table over a scripted spooler, and the real
// winspool.drv (under wine in CI) for a printer it does not know and for a missing library.
// Prints "N passed, N failed" and exits non-zero on any failure.
#include "app/pos/raw_printer_job.h"
#include "app/pos/win32/winspool_spooler.h"
#include "fake_spooler.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Counts shared by every check call and reported by main at the end.
int passed = 0;
int failed = 0;

// Records one outcome and prints only failures, so a clean run prints just the final totals.
void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

// Joins the step names with commas, so a two-step log of open then close gives "open,close" and an
// empty log gives "", and whole call sequences compare as one string.
std::string joined(const fake_spooler::Log& log) {
    std::string out;
    for (const auto& step : log) out += (out.empty() ? "" : ",") + step;
    return out;
}

// The buffer has a zero byte in the middle, so a copy that stopped at the first zero would fail
// the comparison of all bytes in the step table.
const std::vector<unsigned char> kBytes{0x1B, 0x40, 'H', 'i', 0x0A, 0x00, 0xFF, 0x1D, 0x56, 0x30};

// Each case gets a fresh log shared by the resource and the scripted spooler, so their steps land
// in one ordered sequence that is compared with the case's expected calls.
void stepTable() {
    for (const auto& c : fake_spooler::jobCases()) {
        fake_spooler::Log log;
        fake_spooler::LoggingResource resource(log);
        fake_spooler::FakeSpooler spooler(c.script, log);
        std::u16string message;
        bool platformFailure = false;
        try {
            raw_printer_job::run(spooler, fake_spooler::kPrinter, kBytes.data(), kBytes.size(), u"Receipt 0042", &resource);
        } catch (const raw_printer_job::JobError& e) {
            message = e.message();
        } catch (const std::runtime_error&) {
            platformFailure = true;
        }
        const std::string name = c.name;
        check(joined(log) == joined(c.calls), name + ": steps " + joined(log));
        // A message of "!" marks cases where the spooler's own runtime_error must leave run as it
        // is, not wrapped in a JobError.
        if (c.message == u"!") {
            check(platformFailure && message.empty(), name + ": the spooler's own failure passes unchanged");
        } else {
            check(message == c.message, name + ": message " + raw_printer_job::toUtf8(message));
        }
        check(spooler.printer == fake_spooler::kPrinter, name + ": printer name");
        // The document name and data type are checked only when the script's open result is
        // nonzero.
        if (c.script.open != 0) {
            check(spooler.document == u"Receipt 0042" && spooler.dataType == u"RAW", name + ": document and data type");
        }
        // If anything was written, it must be a single write carrying the whole buffer.
        if (!spooler.bytes.empty()) check(spooler.bytes.size() == 1 && spooler.bytes[0] == kBytes, name + ": one write of all bytes");
    }
}

void unknownPrinter() {
    // A recording layer around the real binding: the job must stop after OpenPrinterW.
    class Recording final : public raw_printer_job::Spooler {
    public:
        Recording(std::unique_ptr<raw_printer_job::Spooler> real, fake_spooler::Log& log) : real_(std::move(real)), log_(log) {}
        int open(raw_printer_job::Arena& a, const char16_t* p) override { return log_.push_back("open"), real_->open(a, p); }
        std::uint32_t startDocument(raw_printer_job::Arena& a, const char16_t* d, const char16_t* t) override {
            return log_.push_back("startDocument"), real_->startDocument(a, d, t);
        }
        int startPage() override { return log_.push_back("startPage"), real_->startPage(); }
        int write(const unsigned char* b, std::uint32_t n, std::uint32_t* w) override { return log_.push_back("write"), real_->write(b, n, w); }
        int endPage() override { return log_.push_back("endPage"), real_->endPage(); }
        int endDocument() override { return log_.push_back("endDocument"), real_->endDocument(); }
        int close() override { return log_.push_back("close"), real_->close(); }

    private:
        std::unique_ptr<raw_printer_job::Spooler> real_;
        fake_spooler::Log& log_;
    };

    fake_spooler::Log log;
    Recording spooler(winspool_spooler::make(), log);
    std::u16string message;
    try {
        // No resource is passed here, unlike in the step table.
        raw_printer_job::run(spooler, u"No Such Printer 7", kBytes.data(), kBytes.size(), u"Receipt 1");
    } catch (const raw_printer_job::JobError& e) {
        message = e.message();
    }
    check(message == u"Windows could not find the printer \"No Such Printer 7\". Check it is switched on and plugged in.",
          "winspool, unknown printer: message " + raw_printer_job::toUtf8(message));
    // The log must be exactly "open", so any step after the failed open fails this check.
    check(joined(log) == "open", "winspool, unknown printer: no document started (" + joined(log) + ")");
}

void missingLibrary() {
    // The library name does not exist, so run must end with the platform's system_error, not a
    // JobError.
    auto spooler = winspool_spooler::makeFromLibrary(L"no-such-spooler.drv");
    bool systemError = false;
    bool jobError = false;
    try {
        raw_printer_job::run(*spooler, u"Any", kBytes.data(), kBytes.size(), u"Receipt 1");
    } catch (const raw_printer_job::JobError&) {
        jobError = true;
    } catch (const std::system_error&) {
        systemError = true;
    }
    check(systemError && !jobError, "a missing spooler library fails with the platform's error");
}

}  // namespace

int main() {
    stepTable();
    unknownPrinter();
    missingLibrary();
    std::printf("%d passed, %d failed\n", passed, failed);
    // Any failure gives exit code 1.
    return failed == 0 ? 0 : 1;
}
