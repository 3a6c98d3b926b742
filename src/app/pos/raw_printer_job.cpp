/*
 * Runs one raw print job through a Spooler's steps in order: open, start a document of data type
 * RAW, start a page, one write of the whole stream, end the page, end the document, close. Every
 * string and the byte block handed to the spooler are copied into an Arena over the given memory
 * resource, each text with a terminator. The Arena releases them when run returns or throws. Each
 * step, once started, is ended on every path out. Failures become a JobError carrying a Failure
 * kind, a user sentence and that sentence's UTF-8 copy made by toUtf8.
 */
#include "app/pos/raw_printer_job.h"

#include <cstring>
#include <limits>

namespace raw_printer_job {

char16_t* Arena::text(std::u16string_view value) {
    // One extra unit holds the terminator, so an empty value yields a block holding only that
    // terminator.
    auto* block = static_cast<char16_t*>(allocate((value.size() + 1) * sizeof(char16_t), alignof(char16_t)));
    if (!value.empty()) std::memcpy(block, value.data(), value.size() * sizeof(char16_t));
    block[value.size()] = u'\0';
    return block;
}

unsigned char* Arena::copy(const unsigned char* bytes, std::size_t size) {
    auto* block = static_cast<unsigned char*>(allocate(size, 1));
    // With size 0 no bytes are copied, but a block is still returned.
    if (size) std::memcpy(block, bytes, size);
    return block;
}

JobError::JobError(Failure failure, std::u16string message)
    : failure_(failure), message_(std::move(message)), utf8_(toUtf8(message_)) {}

std::u16string messageFor(Failure failure, std::u16string_view printer) {
    std::u16string quoted = u"\"";
    quoted += printer;
    quoted += u'"';
    // NotSent, and any value the switch does not list, falls through to the generic sentence.
    switch (failure) {
    case Failure::PrinterNotFound:
        return u"Windows could not find the printer " + quoted + u". Check it is switched on and plugged in.";
    case Failure::DocumentRefused:
        return quoted + u" did not accept the print job.";
    case Failure::NotSent:
        break;
    }
    return u"The receipt could not be sent to " + quoted + u".";
}

void run(Spooler& spooler, std::u16string_view printer, const unsigned char* bytes, std::size_t size,
         std::u16string_view document, std::pmr::memory_resource* upstream) {
    Arena arena(upstream);  // released last, on every way out

    // Nothing is open yet on this failure, so close is not called.
    if (spooler.open(arena, arena.text(printer)) == 0)
        throw JobError(Failure::PrinterNotFound, messageFor(Failure::PrinterNotFound, printer));

    try {
        if (spooler.startDocument(arena, arena.text(document), arena.text(u"RAW")) == 0)
            throw JobError(Failure::DocumentRefused, messageFor(Failure::DocumentRefused, printer));

        try {
            // The results of startPage and endPage are ignored; only open, startDocument and write
            // decide failure.
            spooler.startPage();
            // The count travels as 32 bits: a longer stream cannot go in one write.
            if (size > std::numeric_limits<std::uint32_t>::max())
                throw JobError(Failure::NotSent, messageFor(Failure::NotSent, printer));
            const auto count = static_cast<std::uint32_t>(size);
            // The spooler gets a writable copy owned by the arena, not the caller's bytes.
            unsigned char* block = arena.copy(bytes, size);
            auto* written = arena.cell<std::uint32_t>();
            // A write that reports fewer bytes than were sent counts as a failure.
            if (spooler.write(block, count, written) == 0 || *written != count)
                throw JobError(Failure::NotSent, messageFor(Failure::NotSent, printer));
            spooler.endPage();
        } catch (...) {
            // The document is ended before the outer handler closes the printer, so the end steps
            // run in reverse order.
            spooler.endDocument();
            throw;
        }
        spooler.endDocument();
    } catch (...) {
        spooler.close();
        throw;
    }
    spooler.close();
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // One byte per unit is only a lower bound; longer characters grow the string.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; an unpaired surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The encoding takes one to four bytes depending on the code point's range, with each
        // continuation byte carrying six bits.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace raw_printer_job
