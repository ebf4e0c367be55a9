// The VB error model: error texts, the raised error, HRESULT mapping and the per-thread Err.
#include "platform/com/vberror.h"

#include <cstdio>

namespace vyk::com {

// The constructor calls this for an empty description, so error 0 yields an empty text rather than
// the default wording. A number outside the list, such as a component's own negative one, falls
// through to the default.
std::string VbErrorText(long number) {
    switch (number) {
    case 0: return {};
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 48: return "Error in loading DLL";
    case 51: return "Internal error";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 91: return "Object variable or With block variable not set";
    case 92: return "For loop not initialized";
    case 93: return "Invalid pattern string";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 430: return "Class does not support Automation or does not support expected interface";
    case 432: return "File name or class name not found during Automation operation";
    case 438: return "Object doesn't support this property or method";
    case 440: return "Automation error";
    case 445: return "Object doesn't support this action";
    case 446: return "Object doesn't support named arguments";
    case 448: return "Named argument not found";
    case 449: return "Argument not optional";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Property let procedure not defined and property get procedure did not return an object";
    case 459: return "Object or class does not support the set of events";
    default: return "Application-defined or object-defined error";
    }
}

// The emptiness test runs before the move, so the argument is still intact when it is examined.
// VbError(13) gets "Type mismatch", while VbError(13, "Bad date") keeps its own text.
VbError::VbError(long number, std::string description, std::string source, std::string helpFile, long helpContext)
    : number_(number), description_(description.empty() ? VbErrorText(number) : std::move(description)),
      source_(std::move(source)), helpFile_(std::move(helpFile)), helpContext_(helpContext) {}

namespace {

// Returns hr itself when there is no mapping, and FromHresult relies on that to recognise an
// unmapped code. A new case must therefore give a number different from its own HRESULT.
long NumberForHresult(HRESULT hr) {
    // HRESULT failures are negative as signed values; the cast to 32 unsigned bits lets them match
    // the hexadecimal labels.
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80020003u: // DISP_E_MEMBERNOTFOUND
    case 0x80020006u: // DISP_E_UNKNOWNNAME
        return vbErrNoSuchMember;
    case 0x80020005u: return vbErrTypeMismatch;        // DISP_E_TYPEMISMATCH
    case 0x8002000Au: return vbErrOverflow;            // DISP_E_OVERFLOW
    case 0x8002000Bu: return vbErrSubscript;           // DISP_E_BADINDEX
    case 0x8002000Eu: return vbErrWrongArguments;      // DISP_E_BADPARAMCOUNT
    case 0x8002000Fu: return vbErrArgumentNotOptional; // DISP_E_PARAMNOTOPTIONAL
    case 0x80020007u: return 446;                      // DISP_E_NONAMEDARGS
    case 0x80020004u: return vbErrNamedArgument;       // DISP_E_PARAMNOTFOUND
    case 0x80020012u: return vbErrDivisionByZero;      // DISP_E_DIVBYZERO
    case 0x8007000Eu: return vbErrOutOfMemory;         // E_OUTOFMEMORY
    case 0x80070057u: return vbErrInvalidCall;         // E_INVALIDARG
    case 0x80040154u: // REGDB_E_CLASSNOTREG
    case 0x800401F3u: // CO_E_CLASSSTRING
    case 0x800401F8u: // CO_E_DLLNOTFOUND
    case 0x800401F9u: // CO_E_ERRORINDLL
    case 0x80040111u: // CLASS_E_CLASSNOTAVAILABLE
    case 0x800401E3u: // MK_E_UNAVAILABLE
    case 0x80080005u: // CO_E_SERVER_EXEC_FAILURE
        return vbErrCantCreateObject;
    case 0x80004002u: return 430; // E_NOINTERFACE
    default: return hr;
    }
}

std::string HresultText(HRESULT hr) {
    char buf[64];
    // The text needs 28 bytes with its terminator: 19 of prefix, 8 hex digits and the null, well
    // within the buffer.
    std::snprintf(buf, sizeof buf, "Automation error 0x%08X", static_cast<unsigned>(hr));
    return buf;
}

} // namespace

// Server details are used only when hr is DISP_E_EXCEPTION and info is given. DISP_E_EXCEPTION
// without info has no mapping either, so it ends as an error numbered with the HRESULT itself.
VbError VbError::FromHresult(HRESULT hr, const EXCEPINFO* info) {
    if (hr == DISP_E_EXCEPTION && info) {
        // wCode has priority and scode counts only when wCode is 0, which mirrors how ToExcepInfo
        // divides the numbers between the two fields.
        long number = info->wCode ? static_cast<long>(info->wCode) : static_cast<long>(info->scode);
        // Only dispatch-facility failures are translated: scode 0x80020005 becomes 13. A code
        // built on vbObjectError has another facility and must reach the caller unchanged, since
        // it is the component's own number.
        if (!info->wCode && FAILED(info->scode) && HRESULT_FACILITY(info->scode) == FACILITY_DISPATCH)
            number = NumberForHresult(info->scode);
        // An exception with neither code filled in would otherwise carry number 0, which means no
        // error in Err.
        if (number == 0) number = vbErrAutomation;
        // A blank description from the server is replaced by the constructor with the standard
        // text for the number.
        return VbError(number, info->bstrDescription, info->bstrSource, info->bstrHelpFile,
                       static_cast<long>(info->dwHelpContext));
    }
    long number = NumberForHresult(hr);
    // Equality means the mapping had no entry, so the text shows the code in hex. 0x80004005 gives
    // "Automation error 0x80004005", whereas 0x8002000B becomes error 9 with its standard text.
    if (number == hr) return VbError(number, HresultText(hr));
    return VbError(number);
}

void VbError::ToExcepInfo(EXCEPINFO* info) const {
    if (!info) return;
    *info = EXCEPINFO{};
    // Numbers 1 to 65535 fit the 16-bit wCode and leave scode at 0; the rest, including negative
    // HRESULT-style numbers, go to scode with wCode left 0 by the reset. FromHresult reads 13 back
    // from wCode and -2147221504 from scode.
    if (number_ > 0 && number_ <= 0xFFFF) {
        info->wCode = static_cast<WORD>(number_);
        info->scode = 0;
    } else {
        info->scode = static_cast<SCODE>(number_);
    }
    info->bstrDescription = description_;
    info->bstrSource = source_;
    info->bstrHelpFile = helpFile_;
    info->dwHelpContext = static_cast<DWORD>(helpContext_);
}

// Throws without touching Err; the error reaches Err when a handler such as the one in ResumeNext
// calls RecordCurrentException.
void RaiseVbError(long number, std::string description, std::string source) {
    throw VbError(number, std::move(description), std::move(source));
}

// LastDllError is left as it was, because a VbError has no such value; Clear is what resets it.
void ErrObject::Set(const VbError& error) {
    Number = error.Number();
    Description = error.Description();
    Source = error.Source();
    HelpFile = error.HelpFile();
    HelpContext = error.HelpContext();
}

// Source comes before description here, the reverse of the VbError constructor and RaiseVbError.
// Both are strings, so swapped arguments would compile unnoticed.
void ErrObject::Raise(long number, std::string source, std::string description, std::string helpFile,
                      long helpContext) {
    VbError error(number, std::move(description), std::move(source), std::move(helpFile), helpContext);
    // Stored before the throw, so this object already holds the error even if the handler that
    // catches it records nothing.
    Set(error);
    throw error;
}

// The copy goes through the constructor, so an empty Description with a nonzero Number comes back
// with the standard text. LastDllError is not carried over.
VbError ErrObject::AsError() const { return VbError(Number, Description, Source, HelpFile, HelpContext); }

ErrObject& Err() {
    // Created on a thread's first call and destroyed when that thread ends, so the reference must
    // not outlive the thread.
    thread_local ErrObject err;
    return err;
}

void RecordCurrentException() {
    try {
        // Rethrows the exception in flight so that the handlers below can sort it by type. With no
        // exception being handled, this statement ends in std::terminate.
        throw;
    } catch (const VbError& e) {
        // VbError and std::bad_alloc both derive from std::exception, so their handlers must stay
        // ahead of the general one; otherwise each would be recorded as error 51.
        Err().Set(e);
    } catch (const std::bad_alloc&) {
        Err().Set(VbError(vbErrOutOfMemory));
    } catch (const std::exception& e) {
        Err().Set(VbError(vbErrInternal, e.what()));
    } catch (...) {
        // A thrown value outside std::exception offers no text, so error 51 keeps its standard
        // description.
        Err().Set(VbError(vbErrInternal));
    }
}

} // namespace vyk::com
