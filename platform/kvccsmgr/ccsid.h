// CCSID translation of KVCCSMGR: text bytes from one coded character set to another.
//
// Stands in for the maker's code-page library, over the C library's iconv. Supported: 1200
// (UTF-16 in the workstation's byte order, the native CCSID), 1208 (UTF-8), the EBCDIC pages 37,
// 273, 277, 278, 280, 284, 285, 297, 500, 871 and 1140-1149, and the PC pages 850, 1252, 1255.
// CCSID 0 means the native CCSID. A byte sequence that is invalid in its source or a character
// that the target cannot show fails the translation (never a substitute character); the C-shaped
// functions return FALSE, the C++ helpers throw CTranslationException*. Converters are cached per
// thread, so every function is safe across threads. Difference from the workstation library:
// 1200 is little-endian here, the byte order of the machine's own UTF-16.
#pragma once

#include "platform/mfc/CException.h"

#include <string>
#include <string_view>
#include <vector>

// The CCSID of the workstation's own UTF-16 text (1200).
WORD GetNativeCCSID();

// Translates dwSourceLength bytes from wFromCCSID into pTarget, whose size is *pdwTargetLength on
// entry; on return *pdwTargetLength is the number of bytes written. With a null pTarget nothing is
// written and *pdwTargetLength receives the size the whole result needs. A result that does not
// fit writes the whole characters that fit, reports their size and returns FALSE. FALSE also for
// an unsupported CCSID, an invalid source or an untranslatable character (*pdwTargetLength is then
// what was written before the fault).
BOOL TranslateCCSID(const BYTE* pSource, DWORD dwSourceLength, WORD wFromCCSID, BYTE* pTarget,
                    DWORD* pdwTargetLength, WORD wToCCSID);
// The same with 16-bit lengths; a result longer than 65535 bytes fails.
BOOL TranslateCCSID(const BYTE* pSource, WORD wSourceLength, WORD wFromCCSID, BYTE* pTarget,
                    WORD* pwTargetLength, WORD wToCCSID);

// True for a CCSID this library translates (0 counts as native).
BOOL IsSupportedCCSID(WORD wCCSID);

// The translation failed: from which CCSID into which.
class CTranslationException : public CException {
    DECLARE_DYNAMIC(CTranslationException)

public:
    CTranslationException(WORD wFromCCSID, WORD wToCCSID);
    WORD GetSourceCCSID() const { return m_wFromCCSID; }
    WORD GetTargetCCSID() const { return m_wToCCSID; }
    // "Cannot translate text from CCSID <from> to CCSID <to>."
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    using CException::GetErrorMessage;

    WORD m_wFromCCSID;
    WORD m_wToCCSID;
};

// Throws a new CTranslationException (heap, auto-delete) for the pair.
[[noreturn]] void ThrowTranslationException(WORD wFromCCSID, WORD wToCCSID);

namespace vyk::ccsid {
// Whole-buffer helpers; they throw CTranslationException* (and CMemoryException* on memory).
std::vector<BYTE> Translate(const BYTE* pSource, std::size_t nLength, WORD wFromCCSID, WORD wToCCSID);
// Bytes in wCCSID to UTF-16 text.
std::u16string Decode(const BYTE* pSource, std::size_t nLength, WORD wCCSID);
// UTF-16 text to bytes in wCCSID.
std::vector<BYTE> Encode(std::u16string_view text, WORD wCCSID);
// The iconv name of a supported CCSID, or null.
const char* IconvName(WORD wCCSID);
} // namespace vyk::ccsid
