// The attachment record of an internet mail message, the content types by file extension and
// the encoders between a file or text and the SMTP wire (base64, quoted-printable, RFC 2047 Q).
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <string>
#include <string_view>

// One attached file. Paths are native file names; the file name is UTF-8 (encoded for the header
// when the message is composed); the other fields are 8-bit header text.
class CAttachment : public CObject {
public:
    // A null or empty file name takes the path's file name and extension; a null or empty
    // disposition becomes attachment; filename="<file name>".
    CAttachment(LPCSTR lpszPath, LPCSTR lpszFileName, LPCSTR lpszContentType, LPCSTR lpszContentDisposition);
    ~CAttachment() override;

    const std::string& GetPath() const { return m_strPath; }
    void SetPath(std::string strPath) { m_strPath = std::move(strPath); }
    const std::string& GetFileName() const { return m_strFileName; }
    void SetFileName(std::string strFileName) { m_strFileName = std::move(strFileName); }
    const std::string& GetContentType() const { return m_strContentType; }
    void SetContentType(std::string strContentType) { m_strContentType = std::move(strContentType); }
    const std::string& GetContentDisposition() const { return m_strContentDisposition; }
    void SetContentDisposition(std::string str) { m_strContentDisposition = std::move(str); }

private:
    std::string m_strPath;
    std::string m_strFileName;
    std::string m_strContentType;
    std::string m_strContentDisposition;
};

// The file name and extension of a path (either separator), as _splitpath splits them.
std::string FileNameOfPath(std::string_view path);
// The default disposition of a display name: attachment; filename="<name>" for a plain ASCII name,
// else the UTF-8 name as an RFC 2231 parameter: attachment; filename*=UTF-8''%D7%93...
std::string DefaultDisposition(std::string_view fileName);

// HKEY_CLASSES_ROOT\<extension> "Content Type" when the machine knows the extension, else the
// built-in table (compared without regard to case), else "application/octet-stream".
std::string LookUpContentType(std::string_view path);
// The two halves of the lookup: the machine's "Content Type" for the extension (empty when it has
// none), and the table's type (the default when the table has no row).
std::string RegistryContentType(std::string_view path);
std::string TableContentType(std::string_view path);

// Encodes the file as base64 lines of 76 characters ending in CR LF into lpszTarget, or into a
// new temporary file "sml..." when it is null. 0, or HRESULT_FROM_WIN32 of the failing step's
// system error. Every failure after the target was opened removes it.
HRESULT EncodeFileBase64(LPCSTR lpszSource, LPCSTR lpszTarget);
// The base64 text of a block of bytes (no line breaks); the core of the file encoder.
std::size_t Base64Encode(const unsigned char* in, std::size_t length, char* out);

// Quoted-printable without soft line breaks: CR LF pairs kept, a lone CR =0D, a blank or tab
// before the end or a CR LF encoded, "=" and bytes outside 33..126 as =XX. Writes at most nSize
// bytes including the terminating zero; TRUE when everything fit. *pnNeeded is always the size
// the whole text needs, its zero included.
BOOL EncodeQuotedPrintable(std::string_view text, char* lpszTarget, std::size_t nSize, std::size_t* pnNeeded);
// The Q encoding of RFC 2047 (a byte 33..126 other than "=", "?" and "_" stands for itself).
std::string EncodeQ(std::string_view text);
// Header text as RFC 2047 encoded words in the charset (Q encoding), none longer than 75
// characters and each line of the header at most 76, joined by folding (CR LF and a blank).
// `used` is how much of the first line the header's name already takes ("Subject: " is 9), `after`
// what follows the last word on its line (a closing quote). The text is in the charset's bytes;
// with `utf8` a word never splits a character.
std::string EncodeWords(std::string_view text, std::string_view charset, bool utf8, std::size_t used,
                        std::size_t after = 0);
// RFC 2231's extended value of a UTF-8 parameter: UTF-8'' and the value with every byte outside
// the attribute characters as %XX.
std::string Rfc2231Value(std::string_view utf8);
// A UTF-8 parameter as RFC 2231 carries it: name*=UTF-8''... when short, else numbered sections
// (name*0*=UTF-8''...; name*1*=...), each short enough for a header line of its own.
std::string Rfc2231Parameter(std::string_view name, std::string_view utf8);
// A header line folded before a parameter ("; " is where) wherever it would pass 78 characters.
std::string FoldAtParameters(std::string_view line);
