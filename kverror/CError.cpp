// The error family's factories, deletion, copies and message texts (the SQL error is in CSQLError.cpp).
#include "kverror/CError.h"

#include "kverror/CErrorDialog.h"
#include "kverror/CSQLError.h"
#include "kverror/ErrorTables.h"
#include "kvddm/CDDM.h"
#include "kvddm/CDDMException.h"
#include "platform/kvbytstr/CCacheException.h"
#include "platform/kvbytstr/strings.h"
#include "platform/kvccsmgr/ccsid.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/module.h"

#include <atomic>
#include <new>
#include <utility>

namespace vyk::kverror {
namespace {
// Creates, copies, frees and words the error objects. The New factories build through Make, which
// turns an exception during construction into the shared g_fallback, so callers get an object even
// when memory runs out and must release it through Delete. CopyError picks the factory by the type
// tag. DDM and APPC errors borrow their text and help ID from a temporary CSQLError, while the
// other classes here fill numbered string resources, some with names from the code tables. Message
// text is mostly formatted when GetString is called; CExceptionError stores its own early because
// the exception does not live on.
std::atomic<Allocator> g_allocator{nullptr};
} // namespace
// Null goes back to the global operator new. Memory from the hook is released by CError::operator
// delete through the global operator delete, so the hook must return memory which that can free.
void SetAllocator(Allocator pfnAllocate) { g_allocator.store(pfnAllocate); }
} // namespace vyk::kverror

namespace {

// Exists before it is needed, so reporting lack of memory takes no allocation of an error object.
// It has static storage and is shared by its users, so it must never be deleted.
CExceptionError g_fallback(nullptr, 0, nullptr, FALSE);

// Builds an error by the factory pattern: any failure gives the shared out-of-memory error.
template <class T, class... Args>
CError* Make(Args&&... args) noexcept {
    // If a constructor throws, the new expression frees the memory before the handler runs, so
    // returning the fallback leaks nothing.
    try {
        return new T(std::forward<Args>(args)...);
    } catch (...) {
        return &g_fallback;
    }
}

template <class T>
CError* Copy(const T* pSource) noexcept {
    // A null source gives a default error instead of a null result, so a class copied this way
    // needs a default constructor.
    if (pSource == nullptr) return Make<T>();
    return Make<T>(*pSource);
}

// The view only borrows the characters. Callers keep the string in a named variable until
// formatting is done.
std::u16string_view View(const CStringW& s) { return s.str(); }

} // namespace

// --- CError -------------------------------------------------------------------------------------

void* CError::operator new(std::size_t size) {
    // The hook is loaded once into a local, so a concurrent SetAllocator cannot change it between
    // the test and the call.
    if (auto pfn = vyk::kverror::g_allocator.load()) {
        void* p = pfn(size);
        // A null from the hook must become bad_alloc. Otherwise the constructor would run on a
        // null address, and Make would have no exception to turn into the fallback.
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    return ::operator new(size);
}

void CError::operator delete(void* p) noexcept { ::operator delete(p); }

void CError::Delete() {
    // The shared error was not allocated, and others may still hold it. Callers can therefore
    // delete whatever a factory gave them without asking which object it is.
    if (this == &g_fallback) return;
    m_bDeleting = TRUE;
    delete this;
}

void CError::Delete(CError* pError) {
    if (pError != nullptr) pError->Delete();
}

// Also clears the caller's pointer, so a second call on the same variable does nothing.
void CError::Delete(CError** ppError) {
    if (ppError == nullptr) return;
    Delete(*ppError);
    *ppError = nullptr;
}

void CError::Show(UINT id1, HINSTANCE module1, UINT id2, HINSTANCE module2) {
    CError* pThis = this;
    CErrorDialog::ShowError(pThis, id1, module1, id2, module2);
}

CError* CError::GetOutOfMemoryError() { return &g_fallback; }
// Compares addresses, so only the shared object itself qualifies, not another error with the same
// help ID.
BOOL CError::IsOutOfMemoryError(const CError* pError) { return pError == &g_fallback; }

CError* CError::CopyError(const CError* p) {
    if (p == nullptr) return Make<CExceptionError>(nullptr, 0, nullptr, FALSE);
    // The static casts trust the type tag, so a class must report the tag that belongs to it. A
    // new error type needs a case here, or its copy loses its content and becomes a plain
    // exception error.
    switch (p->GetType()) {
    case DDM: return NewDDMError(static_cast<const CDDMError*>(p));
    case APPC: return NewAPPCError(static_cast<const CAPPCError*>(p));
    case CPIC: return NewCPICError(static_cast<const CCPICError*>(p));
    case TCP: return NewTCPError(static_cast<const CTCPError*>(p));
    case ODBC: return NewODBCError(static_cast<const CODBCError*>(p));
    case SQL: return NewSQLError(static_cast<const CSQLError*>(p));
    case APPLICATION: return NewApplicationError(static_cast<const CApplicationError*>(p));
    case USER_CANCEL: return NewUserCancelError(static_cast<const CUserCancelError*>(p));
    case GOVERNOR: return NewGovernorError(static_cast<const CGovernorError*>(p));
    case UNEXPECTED: return NewUnexpectedError(static_cast<const CUnexpectedError*>(p));
    // Leaves the switch for the checked cast below, which unknown tags also reach. An object that
    // fails the cast is replaced by an exception error built from nothing.
    case EXCEPTION: break;
    case DICT: return NewDictError(static_cast<const CDictError*>(p));
    }
    if (const auto* e = dynamic_cast<const CExceptionError*>(p)) return NewExceptionError(e);
    return Make<CExceptionError>(nullptr, 0, nullptr, FALSE);
}

CError* CError::NewDDMError(const CDDMError* p) { return Copy(p); }
CError* CError::NewDDMError(WORD cp, WORD sub, WORD origin) { return Make<CDDMError>(cp, sub, origin); }
CError* CError::NewDDMError(const CDDM* pReply) { return Make<CDDMError>(pReply); }
CError* CError::NewAPPCError(const CAPPCError* p) { return Copy(p); }
CError* CError::NewAPPCError(WORD primary, DWORD secondary) { return Make<CAPPCError>(primary, secondary); }
CError* CError::NewCPICError(const CCPICError* p) { return Copy(p); }
CError* CError::NewCPICError(long l) { return Make<CCPICError>(l); }
CError* CError::NewTCPError(const CTCPError* p) { return Copy(p); }
CError* CError::NewTCPError(int n) { return Make<CTCPError>(n); }
CError* CError::NewODBCError(const CODBCError* p) { return Copy(p); }
CError* CError::NewODBCError(short n) { return Make<CODBCError>(n); }
// Hands over the pointer itself instead of using Copy, so the CSQLError constructor receives a
// null as it is.
CError* CError::NewSQLError(const CSQLError* p) { return Make<CSQLError>(p); }
CError* CError::NewSQLError(long l, LPCWSTR s) { return Make<CSQLError>(l, s); }
CError* CError::NewSQLError(const CDDMError* p) { return Make<CSQLError>(p); }
CError* CError::NewSQLError(const CAPPCError* p) { return Make<CSQLError>(p); }
CError* CError::NewSQLError(const CCPICError* p) { return Make<CSQLError>(p); }
CError* CError::NewSQLError(const CTCPError* p) { return Make<CSQLError>(p); }
CError* CError::NewApplicationError(const CApplicationError* p) { return Copy(p); }
CError* CError::NewApplicationError(UINT id, HINSTANCE h, LPCWSTR i1, LPCWSTR i2, LPCWSTR i3) {
    return Make<CApplicationError>(id, h, i1, i2, i3);
}
CError* CError::NewApplicationError(LPCWSTR text, HINSTANCE h) { return Make<CApplicationError>(text, h); }
CError* CError::NewUserCancelError(const CUserCancelError* p) { return Copy(p); }
CError* CError::NewUserCancelError(UINT id, HINSTANCE h, LPCWSTR i1, LPCWSTR i2, LPCWSTR i3) {
    return Make<CUserCancelError>(id, h, i1, i2, i3);
}
CError* CError::NewGovernorError(const CGovernorError* p) { return Copy(p); }
CError* CError::NewGovernorError(UINT id, HINSTANCE h, BOOL fatal, LPCWSTR i1, LPCWSTR i2, LPCWSTR i3) {
    return Make<CGovernorError>(id, h, fatal, i1, i2, i3);
}
CError* CError::NewUnexpectedError(const CUnexpectedError* p) {
    if (p == nullptr) return Make<CUnexpectedError>(0, nullptr);
    return Make<CUnexpectedError>(*p);
}
CError* CError::NewUnexpectedError(long line, const char* file) { return Make<CUnexpectedError>(line, file); }
CError* CError::NewExceptionError(const CExceptionError* p) {
    if (p == nullptr) return Make<CExceptionError>(nullptr, 0, nullptr, FALSE);
    return Make<CExceptionError>(*p);
}

CError* CError::NewExceptionError(CException* e, long line, const char* file, BOOL bOwnText) {
    // The exception is freed whatever happens below; it must not outlive this call.
    vyk::mfc::ExceptionPtr owned(e);
    // A DDM condition becomes a DDM error, so the user sees the reply's meaning rather than an
    // exception text. Line, file and bOwnText play no part on this path.
    if (auto* ddm = dynamic_cast<CDDMException*>(e)) {
        const CDDM* reply = ddm->GetDDM();
        const WORD origin = ddm->GetOrigin() == CDDMException::ORIGIN_REQUESTER ? 0 : 1;
        if (reply == nullptr) return NewDDMError(0, 0, origin);
        // Passes plain values, because the reply is not kept once the exception is freed on
        // return. This constructor sets severity 8 and does not ask the reply for its own.
        return Make<CDDMError>(reply->GetCodePoint(), reply->GetSubcode(), origin);
    }
    return Make<CExceptionError>(e, line, file, bOwnText);
}

CError* CError::NewDictError(const CDictError* p) { return Copy(p); }
CError* CError::NewDictError(WORD code) { return Make<CDictError>(code); }
CError* CError::NewDictError(WORD code, const CByteStream& d, DWORD triplet, DWORD param) {
    return Make<CDictError>(code, d, triplet, param);
}

// --- DDM and communication errors ---------------------------------------------------------------

CDDMError::CDDMError() : CError(DDM), m_wCodePoint(0), m_wSubcode(0), m_wOriginFlag(1), m_wSVRCOD(0) {}
CDDMError::CDDMError(WORD cp, WORD sub, WORD origin)
    : CError(DDM), m_wCodePoint(cp), m_wSubcode(sub), m_wOriginFlag(origin), m_wSVRCOD(8) {}
// Starts from the defaults, which a null reply leaves in place: zero codes and origin flag 1.
// Unlike the constructor with three words, it takes the severity from the reply.
CDDMError::CDDMError(const CDDM* pReply) : CDDMError() {
    if (pReply == nullptr) return;
    m_wCodePoint = pReply->GetCodePoint();
    m_wSubcode = pReply->GetSubcode();
    m_wSVRCOD = static_cast<WORD>(pReply->GetSVRCOD());
}

// The SQL error made from this one supplies the wording, so both show the same text. If building
// it fails, the caller gets an empty string and no exception.
void CDDMError::GetString(CStringW& text) const {
    text.Empty();
    try {
        CSQLError sql(this);
        sql.GetString(text);
    } catch (...) {
        text.Empty();
    }
}
UINT CDDMError::GetHelpID() const { return CSQLError(this).GetHelpID(); }

void CAPPCError::GetString(CStringW& text) const {
    text.Empty();
    try {
        CSQLError sql(this);
        sql.GetString(text);
    } catch (...) {
        text.Empty();
    }
}
UINT CAPPCError::GetHelpID() const { return CSQLError(this).GetHelpID(); }

void CAPPCError::GetPrimaryString(WORD wPrimary, CStringW& text) {
    if (auto name = vyk::kverror::FindCodeName(vyk::kverror::CodeTable::AppcPrimary, wPrimary)) {
        text = *name;
        return;
    }
    // The lookup above uses the code as stored, but the displayed hex has its two bytes swapped:
    // 0x0300 is shown as X'0003'.
    const unsigned appc = static_cast<unsigned>(((wPrimary & 0xFF) << 8) | (wPrimary >> 8));
    text.Format(u"X'%04X'", appc);
}

void CAPPCError::GetSecondaryString(DWORD dw, CStringW& text) {
    if (auto name = vyk::kverror::FindCodeName(vyk::kverror::CodeTable::AppcSecondary, dw)) {
        text = *name;
        return;
    }
    // Reverses all four bytes for display: 0x12345678 is shown as X'78563412'.
    const unsigned appc = static_cast<unsigned>(((dw & 0xFF) << 24) | ((dw & 0xFF00) << 8) | ((dw >> 8) & 0xFF00) | (dw >> 24));
    text.Format(u"X'%08X'", appc);
}

void CCPICError::GetReturnCodeString(long lCode, CStringW& text) {
    if (auto name = vyk::kverror::FindCodeName(vyk::kverror::CodeTable::Cpic, static_cast<DWORD>(lCode))) {
        text = *name;
        return;
    }
    // Going through DWORD keeps eight digits where long is 64 bits wide, so -1 shows as
    // x'FFFFFFFF' and not as sixteen digits.
    text.Format(u"x'%08lX'", static_cast<unsigned long>(static_cast<DWORD>(lCode)));
}

void CCPICError::GetString(CStringW& text) const {
    CStringW name;
    GetReturnCodeString(m_lReturnCode, name);
    FormatStringEx(text, 40128, nullptr, {View(name)});
}

void CTCPError::GetErrorCodeString(int nCode, CStringW& text) {
    if (auto name = vyk::kverror::FindCodeName(vyk::kverror::CodeTable::Winsock, static_cast<DWORD>(nCode))) {
        text = *name;
        return;
    }
    text.Format(u"x'%08lX'", static_cast<unsigned long>(static_cast<DWORD>(nCode)));
}

void CTCPError::GetString(CStringW& text) const {
    CStringW name;
    GetErrorCodeString(m_nErrorCode, name);
    FormatStringEx(text, 40140, nullptr, {View(name)});
}

void CODBCError::GetReturnCodeString(short nCode, CStringW& text) {
    // The short is widened with its sign first: -1 gives x'FFFFFFFF' and 100 gives x'00000064'.
    // There is no name lookup for these codes.
    text.Format(u"x'%08lX'", static_cast<unsigned long>(static_cast<DWORD>(static_cast<int32_t>(nCode))));
}

void CODBCError::GetString(CStringW& text) const {
    CStringW name;
    GetReturnCodeString(m_nReturnCode, name);
    FormatStringEx(text, 40140, nullptr, {View(name)});
}

// --- Application errors -------------------------------------------------------------------------

CApplicationError::CApplicationError() : CApplicationError(APPLICATION, 0, nullptr, nullptr, nullptr, nullptr) {}
CApplicationError::CApplicationError(UINT id, HINSTANCE h, LPCWSTR i1, LPCWSTR i2, LPCWSTR i3)
    : CApplicationError(APPLICATION, id, h, i1, i2, i3) {}
// ID 0 marks an error that carries its own text; GetString tests for it.
CApplicationError::CApplicationError(LPCWSTR text, HINSTANCE h)
    : CApplicationError(APPLICATION, 0, h, nullptr, nullptr, nullptr) {
    m_strText = text;
}
// A null module is resolved now, not when the text is loaded, so a later change of the current
// resource module does not affect this error.
CApplicationError::CApplicationError(ErrorType eType, UINT id, HINSTANCE h, LPCWSTR i1, LPCWSTR i2, LPCWSTR i3)
    : CError(eType), m_nID(id), m_hModule(h != nullptr ? h : AfxGetResourceHandle()), m_strInsert1(i1),
      m_strInsert2(i2), m_strInsert3(i3) {}

void CApplicationError::GetString(CStringW& text) const {
    // Literal text is returned unchanged, without inserts, so percent signs in it are harmless.
    if (m_nID == 0) {
        text = m_strText;
        return;
    }
    CStringW templ;
    // If the string is not in the error's module, the general template 40129 is tried, and if that
    // fails too the template is empty. The second load runs only after the first has failed.
    if (!LoadStringW(templ, m_nID, m_hModule) && !LoadStringW(templ, 40129, nullptr)) templ.Empty();
    FormatStringEx(text, templ.GetString(), {View(m_strInsert1), View(m_strInsert2), View(m_strInsert3)});
}

// --- Unexpected conditions and exceptions -------------------------------------------------------

CUnexpectedError::CUnexpectedError(ErrorType eType, long line, const char* file)
    : CError(eType), m_lLine(static_cast<int32_t>(line)) {
    SetFileName(file);
}

// No file name is stored as an empty string, which SourceName shows as a question mark.
void CUnexpectedError::SetFileName(const char* file) {
    m_strFile = file != nullptr ? CStringW(vyk::mfc::Utf8ToUtf16(file)) : CStringW();
}

CStringW CUnexpectedError::SourceName(const CStringW& path) {
    if (path.IsEmpty()) return CStringW(u"?");
    const std::u16string& s = path.str();
    const auto slash = s.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? s : s.substr(slash + 1);
    // A dot in first place is kept, since cutting there would leave an empty name.
    if (const auto dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0) name.erase(dot);
    if (name.size() > 255) name.resize(255);
    CStringW out(name);
    MakeStringUpper(out);
    return out;
}

CStringW CUnexpectedError::LineText() const {
    CStringW s;
    FormatLong(s, m_lLine);
    return s;
}

void CUnexpectedError::GetString(CStringW& text) const {
    const CStringW name = SourceName(), line = LineText();
    FormatStringEx(text, 40142, nullptr, {View(name), View(line)});
}

// Reads all it needs from the exception while it still exists: NewExceptionError frees it as soon
// as this object is built, so no pointer to it may be stored.
CExceptionError::CExceptionError(CException* e, long line, const char* file, BOOL bOwnText)
    : CUnexpectedError(EXCEPTION, line, file) {
    const CStringW name = SourceName(), lineText = LineText();
    CStringW own;
    BOOL bUseOwn = FALSE;
    if (e != nullptr) {
        WCHAR buffer[1024] = {};
        if (e->GetErrorMessage(buffer, 1024, nullptr)) {
            own = buffer;
            while (!own.IsEmpty() && (own.str().back() == u'\r' || own.str().back() == u'\n')) own.str().pop_back();
            if (!own.IsEmpty() && own.str().back() != u'.') own += u'.';
            // Set only when the exception gave a message. A request for its own text otherwise
            // falls back to the standard wording.
            bUseOwn = bOwnText;
        }
    }
    // With its own text on or off, an exception's message follows the standard one.
    auto standard = [&](UINT id) {
        // With bUseOwn the exception's text stands alone. Otherwise the standard message comes
        // first and the exception's text follows after a blank line. The help ID is the same in
        // both cases.
        if (bUseOwn) {
            m_strMessage = own;
        } else {
            FormatStringEx(m_strMessage, id, nullptr, {View(name), View(lineText)});
            if (!own.IsEmpty()) m_strMessage += CStringW(u"\r\n\r\n") + own;
        }
        m_nHelpID = id;
    };
    // The shared error is built during static initialization, so it loads no message here;
    // GetString formats it on request. The address test works because the object's address is
    // already fixed while its constructor runs.
    if (this == &g_fallback) {
        m_nHelpID = 40136;
    } else if (e == nullptr) {
        standard(40134);
    } else if (dynamic_cast<CMemoryException*>(e) != nullptr) {
        // Memory errors always get the standard message, even when the caller asked for the
        // exception's own text.
        FormatStringEx(m_strMessage, 40136, nullptr, {View(name), View(lineText)});
        m_nHelpID = 40136;
    } else if (dynamic_cast<CFileException*>(e) != nullptr) {
        standard(40135);
    } else if (auto* c = dynamic_cast<CCacheException*>(e)) {
        // Cause 4 selects message 40127 and cause 6 selects 40126; other causes share 40125.
        const UINT id = c->GetCause() == 4 ? 40127 : c->GetCause() == 6 ? 40126 : 40125;
        FormatStringEx(m_strMessage, id, nullptr, {View(name), View(lineText)});
        m_nHelpID = id;
    } else if (auto* t = dynamic_cast<CTranslationException*>(e)) {
        // The two CCSIDs say more about a failed conversion than a source position, so they
        // replace file and line as inserts.
        CStringW from, to;
        FormatWORD(from, t->GetSourceCCSID());
        FormatWORD(to, t->GetTargetCCSID());
        FormatStringEx(m_strMessage, 40141, nullptr, {View(from), View(to)});
        m_nHelpID = 40141;
    } else {
        standard(40134);
    }
}

void CExceptionError::GetString(CStringW& text) const {
    // The shared error has no stored message. It was built without file or line, so the inserts
    // are a question mark and 0.
    if (this == &g_fallback) {
        const CStringW name = SourceName(), line = LineText();
        FormatStringEx(text, 40136, nullptr, {View(name), View(line)});
        return;
    }
    text = m_strMessage;
}

// --- Dictionary errors --------------------------------------------------------------------------

void CDictError::GetCodeString(WORD wCode, CStringW& text) { text.Format(u"x'%04hX'", static_cast<unsigned short>(wCode)); }

void CDictError::GetString(CStringW& text) const {
    CStringW code;
    GetCodeString(m_wCode, code);
    FormatStringEx(text, 40132, nullptr, {View(code)});
    // 0xFFFFFFFF means that no descriptor offset is known. Any other value, 0 included, adds a
    // second message: offset 16 appears as x'00000010'.
    if (m_dwDescOffset != 0xFFFFFFFFu) {
        CStringW offset, more;
        offset.Format(u"x'%08lX'", static_cast<unsigned long>(m_dwDescOffset));
        FormatStringEx(more, 40133, nullptr, {View(offset)});
        text += more;
    }
}
