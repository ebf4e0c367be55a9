// The framework's exceptions: the delete protocol, the standard messages and the throw helpers.
#include "platform/mfc/CException.h"

#include "platform/mfc/CString.h"

#include <cerrno>
#include <cstring>
#include <string>

// Exceptions here travel as pointers, so the throw helpers, the auto-delete flag and Delete
// together decide who frees what: file and user exceptions are heap objects that Delete destroys,
// while the memory exception is one static object that Delete leaves alone. Message text is built
// in the 8-bit GetErrorMessage overrides. The UTF-16 form calls whichever override the object has
// and widens its result, so a class with a fixed text needs only the 8-bit one.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {
template <typename Ch>
BOOL CopyMessage(const std::basic_string<Ch>& text, Ch* lpszError, UINT nMaxError) {
    // With no buffer the result only tells whether there is a message. Handling a size of 0 here
    // also keeps nMaxError - 1 from wrapping round to a huge count.
    if (lpszError == nullptr || nMaxError == 0) return !text.empty();
    // One unit is kept for the terminator: with nMaxError 5, "Out of memory." gives n = 4 and the
    // buffer holds "Out " and the zero.
    std::size_t n = std::min<std::size_t>(text.size(), nMaxError - 1);
    std::char_traits<Ch>::copy(lpszError, text.data(), n);
    lpszError[n] = Ch(0);
    return TRUE;
}
} // namespace

CException::CException() : m_bAutoDelete(TRUE) {}
CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete) {}
CException::~CException() = default;

void CException::Delete() {
    // The destructor is virtual, so this frees the whole derived object; the caller must not touch
    // the pointer afterwards.
    if (m_bAutoDelete > 0) delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError != nullptr && nMaxError > 0) lpszError[0] = '\0';
    return FALSE;
}

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    std::string narrow(1024, '\0');
    UINT nHelp = 0;
    // The virtual call reaches the derived class's text, which is cut to 1023 bytes by this buffer
    // before it is widened.
    BOOL ok = GetErrorMessage(narrow.data(), static_cast<UINT>(narrow.size()), &nHelp);
    if (pnHelpContext != nullptr) *pnHelpContext = nHelp;
    // Drops the unused zeros after the terminator, which would otherwise be converted as part of
    // the message.
    narrow.resize(std::strlen(narrow.c_str()));
    if (!ok) {
        if (lpszError != nullptr && nMaxError > 0) lpszError[0] = u'\0';
        return FALSE;
    }
    return CopyMessage(vyk::mfc::Utf8ToUtf16(narrow), lpszError, nMaxError);
}

CMemoryException::CMemoryException() : CException(TRUE) {}
CMemoryException::CMemoryException(BOOL bAutoDelete) : CException(bAutoDelete) {}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    return CopyMessage(std::string("Out of memory."), lpszError, nMaxError);
}

CFileException::CFileException(int cause, LONG lOsError, const char* lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName != nullptr ? lpszFileName : "") {}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    static const char* const kCauses[] = {
        "No error occurred", "An unspecified error occurred", "The file could not be found",
        "The path is invalid", "Too many files are open", "Access was denied",
        "The file handle is invalid", "The current folder cannot be removed", "The folder is full",
        "The seek failed", "A hardware input/output error occurred", "A sharing violation occurred",
        "A locking violation occurred", "The disk is full", "The end of the file was reached"};
    // The table follows the order of the enum in the header, so a new cause needs its text at the
    // same position; a value outside the range reads as generic. Cause 2 with the name a.txt gives
    // "The file could not be found accessing a.txt."
    const char* cause = (m_cause >= 0 && m_cause <= endOfFile) ? kCauses[m_cause] : kCauses[generic];
    std::string text = cause;
    if (!m_strFileName.empty()) {
        text += " accessing ";
        text += m_strFileName;
    }
    text += '.';
    return CopyMessage(text, lpszError, nMaxError);
}

int CFileException::ErrnoToException(int nErrno) {
    switch (nErrno) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return removeCurrentDir;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case ETXTBSY: return sharingViolation;
    case EDEADLK: return lockViolation;
    case ENOSPC: return diskFull;
    // An errno without a case of its own still yields a cause that has a message.
    default: return generic;
    }
}

void AfxThrowMemoryException() {
    // Static so that throwing needs no memory; Delete on it does nothing.
    static CMemoryException s_memoryException(FALSE);
    throw static_cast<CMemoryException*>(&s_memoryException);
}

void AfxThrowFileException(int cause, LONG lOsError, const char* lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() { throw new CUserException; }
