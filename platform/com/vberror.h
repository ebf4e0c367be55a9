// Visual Basic's error model: the raised error as a C++ exception, the Err object, and the
// "errors skipped" and "on any error, end quietly" forms.
//
// Stands in for the VB runtime's Err and its On Error statements. Err is one object per thread
// (as VB keeps one per thread); everything else is stateless. A VbError is an exception inside a
// library; at a COM boundary it travels as EXCEPINFO (see dispatch.h) and is raised again on the
// caller's side, so each side sees the same number, description, source and help.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "platform/com/hresult.h"

namespace vyk::com {

// Numbers of the errors the runtime itself raises.
enum VbErrorNumber : long {
    vbErrInvalidCall = 5,
    vbErrOverflow = 6,
    vbErrOutOfMemory = 7,
    vbErrSubscript = 9,
    vbErrDivisionByZero = 11,
    vbErrTypeMismatch = 13,
    vbErrInternal = 51,
    vbErrFileNotFound = 53,
    vbErrObjectNotSet = 91,
    vbErrObjectRequired = 424,
    vbErrCantCreateObject = 429,
    vbErrNoSuchMember = 438,
    vbErrAutomation = 440,
    vbErrArgumentNotOptional = 449,
    vbErrWrongArguments = 450,
    vbErrNamedArgument = 448,
    vbErrFileOrClass = 432,
};
// vbObjectError: the base a component adds to its own error numbers.
constexpr long vbObjectError = -2147221504L;

// The runtime's own text for an error number ("Overflow", "Type mismatch", ...);
// "Application-defined or object-defined error" for a number it does not know.
std::string VbErrorText(long number);

// An error raised by a statement: what a VB caller sees in Err after it is trapped.
class VbError : public std::exception {
public:
    // An empty description takes the runtime's text for the number.
    explicit VbError(long number, std::string description = {}, std::string source = {},
                     std::string helpFile = {}, long helpContext = 0);

    long Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& HelpFile() const noexcept { return helpFile_; }
    long HelpContext() const noexcept { return helpContext_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The error a failed COM call gives a VB caller: a DISP_E_EXCEPTION carries the server's
    // EXCEPINFO; other HRESULTs map to the runtime's errors (438 for an unknown member, 13, 6,
    // 9, 449, 450, 429 for activation failures), the rest to "Automation error" with the
    // HRESULT as the number.
    static VbError FromHresult(HRESULT hr, const EXCEPINFO* info = nullptr);
    // The EXCEPINFO a server fills for this error (scode DISP_E_EXCEPTION, wCode 0, scode set
    // to the number when it is an HRESULT-style number, otherwise wCode = number when it fits).
    void ToExcepInfo(EXCEPINFO* info) const;

private:
    long number_;
    std::string description_;
    std::string source_;
    std::string helpFile_;
    long helpContext_;
};

[[noreturn]] void RaiseVbError(long number, std::string description = {}, std::string source = {});

// The Err object of VB. Number 0 means no error.
struct ErrObject {
    long Number = 0;
    std::string Description;
    std::string Source;
    std::string HelpFile;
    long HelpContext = 0;
    long LastDllError = 0;

    void Clear() { *this = ErrObject{}; }
    void Set(const VbError& error);
    [[noreturn]] void Raise(long number, std::string source = {}, std::string description = {},
                            std::string helpFile = {}, long helpContext = 0);
    VbError AsError() const;
};

// This thread's Err.
ErrObject& Err();

// Records the exception being handled (call inside a catch block) in Err: a VbError as it is,
// std::bad_alloc as error 7, any other std::exception as error 51 with its what() text.
void RecordCurrentException();

// "On Error Resume Next" for one statement: runs f; when it raises, the error lands in Err and
// false is returned, otherwise Err is left as it was and true is returned.
template <class F>
bool ResumeNext(F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        RecordCurrentException();
        return false;
    }
}

// The same for an expression: its value, or fallback when it raises.
template <class F, class T>
auto ResumeNextOr(F&& f, T fallback) -> decltype(f()) {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        RecordCurrentException();
        return fallback;
    }
}

// "On error, end quietly": runs the body; the first error ends it, lands in Err and false is
// returned. Unlike ResumeNext the statements after the failing one do not run.
template <class F>
bool EndQuietly(F&& body) {
    return ResumeNext(std::forward<F>(body));
}

// A block with errors skipped, statement by statement:
//   ErrorsSkipped skip;  skip([&] { a(); });  skip([&] { b(); });  if (skip.Failed()) ...
// Each statement runs whatever the previous did; Err holds the last error.
class ErrorsSkipped {
public:
    ErrorsSkipped() { Err().Clear(); }
    template <class F>
    bool operator()(F&& statement) {
        bool ok = ResumeNext(std::forward<F>(statement));
        failed_ = failed_ || !ok;
        return ok;
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

} // namespace vyk::com
