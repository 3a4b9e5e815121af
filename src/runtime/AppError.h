#pragma once
// The error object of the original runtime: the one exception type that the
// system's code throws. Numbers keep their original meaning (5, 6, 9, 13,
// 91, 457, 462, ...); the program's own errors lie above vbObjectError.

#include <QString>
#include <exception>
#include <string>

namespace vb {

// The automation error base: the program's own numbers are added to it.
inline constexpr long vbObjectError = -2147221504L;

// The program's own error numbers, above the base.
inline constexpr long ErrServerNotSpecified = vbObjectError + 3000;
inline constexpr long ErrPortNotSpecified = vbObjectError + 3001;
inline constexpr long ErrDuplicateOrTooMany = vbObjectError + 111222;

// Standard error numbers of the runtime that the system relies on.
enum StdError : long {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrSubscript = 9,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrIO = 57,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrInvalidPropertyValue = 380,
    ErrObjectRequired = 424,
    ErrCantCreateObject = 429,
    ErrNotSupported = 438,
    ErrAutomation = 440,
    ErrDuplicateKey = 457,
    ErrServerUnavailable = 462,
};

// The standard text of an error number; "Application-defined or
// object-defined error" for numbers the runtime does not name.
QString ErrorText(long number);

class AppError : public std::exception {
public:
    // An empty description takes the standard text of the number.
    explicit AppError(long number, QString source = {}, QString description = {}, int line = 0);

    long Number = 0;
    QString Source;
    QString Description;
    int Line = 0;  // line of the failing statement inside its procedure; 0 when unknown

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// Raise an error as the original's Err.Raise did.
[[noreturn]] void Raise(long number, const QString& source = {}, const QString& description = {});

}  // namespace vb
