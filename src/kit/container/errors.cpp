/*
 * Unwraps and classifies failures held as std::exception_ptr. rootError peels ProviderException
 * layers down to the inner failure, and asUserError and errorText both start from that root.
 * isProgrammingError looks only at the error it is given, without unwrapping. A ProviderException
 * fixes its what() text from the inner error when it is constructed.
 */
#include "kit/container/errors.h"

#include <functional>
#include <optional>
#include <typeinfo>
#include <variant>

namespace kit {

namespace {
// Rethrows to read what(); a null pointer or a thrown object that is not a std::exception gives
// "unknown error".
std::string describe(std::exception_ptr inner) {
    try {
        if (inner) std::rethrow_exception(inner);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}
}  // namespace

ProviderException::ProviderException(std::exception_ptr inner) : inner_(inner), what_(describe(inner)) {}

std::exception_ptr rootError(std::exception_ptr error) noexcept {
    // The depth cap bounds the walk: after 64 nested wrappers the pointer reached so far is
    // returned, even if it is still a ProviderException. A null input returns null.
    for (int depth = 0; error && depth < 64; ++depth) {
        try {
            std::rethrow_exception(error);
        } catch (const ProviderException& wrapped) {
            error = wrapped.inner();
            continue;
        } catch (...) {
            return error;
        }
    }
    return error;
}

// A ProviderException is not a logic_error, so a wrapped programming error gives false here.
// UnimplementedError derives from logic_error, so it counts.
bool isProgrammingError(std::exception_ptr error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return true;
    } catch (const std::bad_cast&) {
        return true;
    } catch (const std::bad_optional_access&) {
        return true;
    } catch (const std::bad_variant_access&) {
        return true;
    } catch (const std::bad_function_call&) {
        return true;
    } catch (...) {
        return false;
    }
}

const UserError* asUserError(std::exception_ptr error) noexcept {
    error = rootError(error);
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return &e;  // the exception object lives as long as the exception_ptr the caller holds
    } catch (...) {
        return nullptr;
    }
}

QString errorText(std::exception_ptr error) {
    // A null error gives an empty string; a root that is not a std::exception gives the fixed
    // fallback text.
    error = rootError(error);
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace kit
