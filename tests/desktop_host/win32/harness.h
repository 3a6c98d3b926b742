// A very small test harness for the Windows programs (no Qt there): named test functions, checks
// that report the failing expression with both values, and a summary.
#pragma once

#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

// A registered test: runAll matches its name against the filter and calls its function.
struct Test {
    const char* name;
    void (*run)();
};

// A function-local static is built on first use, so registrations from static objects in any unit
// find the vector ready before they push to it.
inline std::vector<Test>& tests() {
    static std::vector<Test> all;
    return all;
}

// Where reports go: standard output, or a report file in the child programs.
inline std::FILE*& sink() {
    static std::FILE* out = stdout;
    return out;
}

// Counts failed checks across the whole run, not failed tests; runAll compares it before and after
// each test to decide whether that test passed.
inline int& failures() {
    static int count = 0;
    return count;
}

// TEST_CASE defines one static instance per test, so each test is added during static
// initialization, before main runs.
struct Register {
    Register(const char* name, void (*run)()) { tests().push_back({name, run}); }
};

inline void line(const std::string& text) {
    std::fprintf(sink(), "%s\n", text.c_str());
    // Flushing each line keeps the report complete up to the last line written, even if the
    // process ends without closing the sink.
    std::fflush(sink());
}

inline std::string show(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        // Printable ASCII other than quote and backslash is kept; anything else becomes \xNN, so a
        // newline shows as \x0A and a quote as \x22.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}
// Gives C strings the same quoted, escaped form as std::string instead of sending them to the
// stream.
inline std::string show(const char* text) { return show(std::string(text)); }
template <typename T>
std::string show(const T& value) {
    std::ostringstream s;
    s << value;
    return s.str();
}
template <typename T>
std::string show(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + show(values[i]);
    return out + "]";
}

// Whichever separator comes later wins, so "C:\src/x.cpp" gives "x.cpp"; with neither separator
// the whole path is returned.
inline const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

// Returns ok so a caller can write "if (!CHECK(...)) return;" and stop a test after its first
// failed precondition.
inline bool check(bool ok, const char* expression, const char* file, int lineNumber, const std::string& detail = {}) {
    if (ok) return true;
    ++failures();
    line("  FAIL " + std::string(baseName(file)) + ":" + std::to_string(lineNumber) + ": " + expression + detail);
    return false;
}

template <typename A, typename B>
bool checkEqual(const A& actual, const B& expected, const char* expression, const char* file, int lineNumber) {
    // On a mismatch, both values are printed on separate lines under the failing expression.
    if (actual == expected) return true;
    return check(false, expression, file, lineNumber,
                 "\n       got      " + show(actual) + "\n       expected " + show(expected));
}

inline void note(const std::string& text) { line("  " + text); }

// For what the environment cannot show (wine lacks it): says so, and counts as neither pass nor fail.
inline void skip(const std::string& why) { line("  SKIP " + why); }

// Runs every test (or those whose name contains the filter); 0 when all passed.
inline int runAll(const char* filter = nullptr) {
    int ran = 0;
    int failedTests = 0;
    for (const Test& test : tests()) {
        if (filter && !std::strstr(test.name, filter)) continue;
        ++ran;
        // An escaping exception counts as one failed check, reported against this file rather than
        // the test's.
        const int before = failures();
        line(std::string("RUN  ") + test.name);
        try {
            test.run();
        } catch (const std::exception& e) {
            check(false, "unexpected exception", __FILE__, __LINE__, std::string(": ") + e.what());
        } catch (...) {
            check(false, "unexpected exception", __FILE__, __LINE__);
        }
        const bool passed = failures() == before;
        failedTests += passed ? 0 : 1;
        line(std::string(passed ? "PASS " : "FAIL ") + test.name);
    }
    line(std::to_string(ran) + " tests, " + std::to_string(failedTests) + " failed, " + std::to_string(failures()) +
         " failed checks");
    // Also returns 1 when no test ran, such as when the filter matches no test name.
    return ran > 0 && failures() == 0 ? 0 : 1;
}

}  // namespace harness

// Declares the function, registers it, then opens its definition, so the test body follows the
// macro directly.
#define TEST_CASE(name)                                              \
    static void name();                                              \
    static const harness::Register name##_registration(#name, name); \
    static void name()
#define CHECK(condition) harness::check(bool(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) \
    harness::checkEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
