// The error kinds every layer agrees on.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace kit {

// A failure that carries one finished sentence for the user (ApiException, CartProblem, ...).
class UserError : public std::exception {
public:
    explicit UserError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A provider read the failure of another provider. It passes that failure on, so the container does
// not retry the reader (the failing provider retries itself).
class ProviderException : public std::exception {
public:
    explicit ProviderException(std::exception_ptr inner);
    const char* what() const noexcept override { return what_.c_str(); }
    std::exception_ptr inner() const noexcept { return inner_; }

private:
    std::exception_ptr inner_;
    std::string what_;
};

// A provider that must be bound when the container is made and was not.
class UnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A programming error (a record type error, a logic error, a bad cast): never retried.
bool isProgrammingError(std::exception_ptr error) noexcept;

// The innermost error behind ProviderException wrappers.
std::exception_ptr rootError(std::exception_ptr error) noexcept;

// The text form of an error: a UserError's sentence, else what().
QString errorText(std::exception_ptr error);

// Rethrows error and returns the UserError it is (through ProviderException wrappers), or null.
const UserError* asUserError(std::exception_ptr error) noexcept;

}  // namespace kit
