// The error object family: one class per source of error, made only by CError's factories and
// freed only by CError::Delete.
//
// Factories never throw and never return null: when memory runs out (or a text copy fails) they
// return one shared static out-of-memory error that Delete never frees. Message texts are string
// ids of the calling product's resources (the default resource module unless an error names its
// own module); this library holds none of them. Errors are immutable after construction except
// for their accessors; none takes a lock.
#pragma once

#include "platform/kvbytstr/CByteStream.h"
#include "platform/mfc/CString.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <string>

class CDDM;
class CException;
class CDDMError;
class CAPPCError;
class CCPICError;
class CTCPError;
class CODBCError;
class CSQLError;
class CApplicationError;
class CUserCancelError;
class CGovernorError;
class CUnexpectedError;
class CExceptionError;
class CDictError;

namespace vyk::kverror {
// The allocator every error object is made with (null: the global operator new). A hook that
// throws std::bad_alloc makes the factories hand back the shared out-of-memory error; tests inject
// one to prove it. Process-wide; set it only while no other thread makes errors.
using Allocator = void* (*)(std::size_t);
void SetAllocator(Allocator pfnAllocate);
} // namespace vyk::kverror

class CError {
public:
    enum ErrorType : DWORD {
        DDM = 1, APPC = 2, CPIC = 3, TCP = 4, ODBC = 5, SQL = 6, APPLICATION = 7, USER_CANCEL = 8,
        GOVERNOR = 9, UNEXPECTED = 10, EXCEPTION = 11, DICT = 12,
    };

    virtual ~CError() = default;
    CError& operator=(const CError&) = default;

    virtual void GetString(CStringW& text) const = 0;
    virtual UINT GetHelpID() const = 0;
    virtual BOOL IsSQLError() const { return FALSE; }
    virtual BOOL IsSQLSuccess() const { return FALSE; }
    virtual BOOL IsSQLWarning() const { return FALSE; }
    virtual BOOL IsSQLSuccessOrWarning() const { return FALSE; }
    virtual BOOL IsSQLNoDataFound() const { return FALSE; }
    virtual BOOL IsSQLObjectNotFound() const { return FALSE; }
    virtual BOOL IsSQLDuplicateObject() const { return FALSE; }

    ErrorType GetType() const { return m_eType; }
    BOOL IsBeingDeleted() const { return m_bDeleting; }

    // Frees the error; nothing for null or the shared out-of-memory error. The last form also sets
    // the caller's pointer to null.
    void Delete();
    static void Delete(CError* pError);
    static void Delete(CError** ppError);

    // Shows the error in the error dialog with context lines id1 of module1 and id2 of module2
    // (0: no line); the dialog frees the error, so the object is gone when Show returns.
    void Show(UINT id1 = 0, HINSTANCE module1 = nullptr, UINT id2 = 0, HINSTANCE module2 = nullptr);

    // The shared out-of-memory error (an exception error with help id 40136).
    static CError* GetOutOfMemoryError();
    static BOOL IsOutOfMemoryError(const CError* pError);

    // A copy made by the factory of the source's type; unknown types copy as an exception error.
    static CError* CopyError(const CError* pSource);

    static CError* NewDDMError(const CDDMError* pSource);
    static CError* NewDDMError(WORD wCodePoint, WORD wSubcode, WORD wOriginFlag);
    static CError* NewDDMError(const CDDM* pReply);
    static CError* NewAPPCError(const CAPPCError* pSource);
    static CError* NewAPPCError(WORD wPrimary, DWORD dwSecondary);
    static CError* NewCPICError(const CCPICError* pSource);
    static CError* NewCPICError(long lReturnCode);
    static CError* NewTCPError(const CTCPError* pSource);
    static CError* NewTCPError(int nErrorCode);
    static CError* NewODBCError(const CODBCError* pSource);
    static CError* NewODBCError(short nReturnCode);
    static CError* NewSQLError(const CSQLError* pSource);
    static CError* NewSQLError(long lSQLCode, LPCWSTR lpszSQLState);
    static CError* NewSQLError(const CDDMError* pSource);
    static CError* NewSQLError(const CAPPCError* pSource);
    static CError* NewSQLError(const CCPICError* pSource);
    static CError* NewSQLError(const CTCPError* pSource);
    static CError* NewApplicationError(const CApplicationError* pSource);
    static CError* NewApplicationError(UINT nID, HINSTANCE hModule, LPCWSTR insert1 = nullptr,
                                       LPCWSTR insert2 = nullptr, LPCWSTR insert3 = nullptr);
    static CError* NewApplicationError(LPCWSTR lpszText, HINSTANCE hModule);
    static CError* NewUserCancelError(const CUserCancelError* pSource);
    static CError* NewUserCancelError(UINT nID, HINSTANCE hModule, LPCWSTR insert1 = nullptr,
                                      LPCWSTR insert2 = nullptr, LPCWSTR insert3 = nullptr);
    static CError* NewGovernorError(const CGovernorError* pSource);
    static CError* NewGovernorError(UINT nID, HINSTANCE hModule, BOOL bFatal, LPCWSTR insert1 = nullptr,
                                    LPCWSTR insert2 = nullptr, LPCWSTR insert3 = nullptr);
    static CError* NewUnexpectedError(const CUnexpectedError* pSource);
    static CError* NewUnexpectedError(long lLine, const char* lpszFile);
    static CError* NewExceptionError(const CExceptionError* pSource);
    // Takes the exception over: its texts are read and it is freed (through its own Delete, so a
    // static exception survives) before the call returns. A CDDMException becomes a DDM error.
    static CError* NewExceptionError(CException* pException, long lLine, const char* lpszFile, BOOL bOwnText);
    static CError* NewDictError(const CDictError* pSource);
    static CError* NewDictError(WORD wCode);
    static CError* NewDictError(WORD wCode, const CByteStream& descriptor, DWORD dwTripletOffset, DWORD dwParamOffset);

    // Every error object comes from the allocator of vyk::kverror::SetAllocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    explicit CError(ErrorType eType) : m_eType(eType) {}
    CError(const CError& other) : m_eType(other.m_eType), m_bDeleting(FALSE) {}

private:
    ErrorType m_eType;
    BOOL m_bDeleting = FALSE;
};

class CDDMError : public CError {
public:
    CDDMError();
    CDDMError(WORD wCodePoint, WORD wSubcode, WORD wOriginFlag);
    explicit CDDMError(const CDDM* pReply);
    CDDMError(const CDDMError&) = default;
    CDDMError& operator=(const CDDMError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override;

    WORD GetCodePoint() const { return m_wCodePoint; }
    WORD GetSubcode() const { return m_wSubcode; }
    WORD GetOriginFlag() const { return m_wOriginFlag; }
    WORD GetSVRCOD() const { return m_wSVRCOD; }
    void SetSVRCOD(WORD wSVRCOD) { m_wSVRCOD = wSVRCOD; }

private:
    WORD m_wCodePoint;
    WORD m_wSubcode;
    WORD m_wOriginFlag;
    WORD m_wSVRCOD;
};

// Codes are held as the APPC verb interface stores them: the integers are the APPC codes with
// their bytes reversed.
class CAPPCError : public CError {
public:
    CAPPCError() : CAPPCError(0, 0) {}
    CAPPCError(WORD wPrimary, DWORD dwSecondary) : CError(APPC), m_wPrimary(wPrimary), m_dwSecondary(dwSecondary) {}
    CAPPCError(const CAPPCError&) = default;
    CAPPCError& operator=(const CAPPCError&) = default;
    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override;
    WORD GetPrimary() const { return m_wPrimary; }
    DWORD GetSecondary() const { return m_dwSecondary; }
    // The names of the codes, or X'....' of the code in APPC form.
    static void GetPrimaryString(WORD wPrimary, CStringW& text);
    static void GetSecondaryString(DWORD dwSecondary, CStringW& text);

private:
    WORD m_wPrimary;
    DWORD m_dwSecondary;
};

class CCPICError : public CError {
public:
    explicit CCPICError(long lReturnCode = 0) : CError(CPIC), m_lReturnCode(static_cast<int32_t>(lReturnCode)) {}
    CCPICError(const CCPICError&) = default;
    CCPICError& operator=(const CCPICError&) = default;
    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return 40128; }
    long GetReturnCode() const { return m_lReturnCode; }
    static void GetReturnCodeString(long lCode, CStringW& text);

private:
    int32_t m_lReturnCode;
};

class CTCPError : public CError {
public:
    explicit CTCPError(int nErrorCode = 0) : CError(TCP), m_nErrorCode(nErrorCode) {}
    CTCPError(const CTCPError&) = default;
    CTCPError& operator=(const CTCPError&) = default;
    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return 40140; }
    int GetErrorCode() const { return m_nErrorCode; }
    static void GetErrorCodeString(int nCode, CStringW& text);

private:
    int m_nErrorCode;
};

class CODBCError : public CError {
public:
    explicit CODBCError(short nReturnCode = 0) : CError(ODBC), m_nReturnCode(nReturnCode) {}
    CODBCError(const CODBCError&) = default;
    CODBCError& operator=(const CODBCError&) = default;
    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return 0; }
    short GetReturnCode() const { return m_nReturnCode; }
    static void GetReturnCodeString(short nCode, CStringW& text);

private:
    short m_nReturnCode;
};

class CApplicationError : public CError {
public:
    CApplicationError();
    // The module is where the string id is loaded from; null means the resource module current
    // at construction.
    CApplicationError(UINT nID, HINSTANCE hModule, LPCWSTR insert1 = nullptr, LPCWSTR insert2 = nullptr,
                      LPCWSTR insert3 = nullptr);
    CApplicationError(LPCWSTR lpszText, HINSTANCE hModule);
    CApplicationError(const CApplicationError&) = default;
    CApplicationError& operator=(const CApplicationError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return m_nID; }
    UINT GetID() const { return m_nID; }
    HINSTANCE GetModule() const { return m_hModule; }

protected:
    CApplicationError(ErrorType eType, UINT nID, HINSTANCE hModule, LPCWSTR insert1, LPCWSTR insert2, LPCWSTR insert3);

private:
    UINT m_nID = 0;
    HINSTANCE m_hModule = nullptr;
    CStringW m_strInsert1, m_strInsert2, m_strInsert3;
    CStringW m_strText;
};

class CUserCancelError : public CApplicationError {
public:
    CUserCancelError() : CApplicationError(USER_CANCEL, 0, nullptr, nullptr, nullptr, nullptr) {}
    CUserCancelError(UINT nID, HINSTANCE hModule, LPCWSTR insert1 = nullptr, LPCWSTR insert2 = nullptr,
                     LPCWSTR insert3 = nullptr)
        : CApplicationError(USER_CANCEL, nID, hModule, insert1, insert2, insert3) {}
    CUserCancelError(const CUserCancelError&) = default;
    CUserCancelError& operator=(const CUserCancelError&) = default;
};

class CGovernorError : public CApplicationError {
public:
    explicit CGovernorError(BOOL bFatal = FALSE)
        : CApplicationError(GOVERNOR, 0, nullptr, nullptr, nullptr, nullptr), m_bFatal(bFatal) {}
    CGovernorError(UINT nID, HINSTANCE hModule, BOOL bFatal, LPCWSTR insert1 = nullptr, LPCWSTR insert2 = nullptr,
                   LPCWSTR insert3 = nullptr)
        : CApplicationError(GOVERNOR, nID, hModule, insert1, insert2, insert3), m_bFatal(bFatal) {}
    CGovernorError(const CGovernorError&) = default;
    CGovernorError& operator=(const CGovernorError&) = default;
    BOOL IsFatal() const { return m_bFatal; }

private:
    BOOL m_bFatal;
};

class CUnexpectedError : public CError {
public:
    CUnexpectedError(long lLine, const char* lpszFile) : CUnexpectedError(UNEXPECTED, lLine, lpszFile) {}
    CUnexpectedError(const CUnexpectedError&) = default;
    CUnexpectedError& operator=(const CUnexpectedError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return 40142; }
    long GetLineNum() const { return m_lLine; }
    void SetLineNum(long lLine) { m_lLine = static_cast<int32_t>(lLine); }
    const CStringW& GetFileName() const { return m_strFile; }
    void SetFileName(const char* lpszFile);

    // The file part of the path without folder and extension, upper case; "?" for an empty path.
    static CStringW SourceName(const CStringW& path);

protected:
    CUnexpectedError(ErrorType eType, long lLine, const char* lpszFile);
    CStringW SourceName() const { return SourceName(m_strFile); }
    CStringW LineText() const;

private:
    int32_t m_lLine;
    CStringW m_strFile;
};

// Holds the texts read from an exception, never the exception itself.
class CExceptionError : public CUnexpectedError {
public:
    CExceptionError(CException* pException, long lLine, const char* lpszFile, BOOL bOwnText);
    CExceptionError(const CExceptionError&) = default;
    CExceptionError& operator=(const CExceptionError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return m_nHelpID; }

private:
    CStringW m_strMessage;
    UINT m_nHelpID = 0;
};

class CDictError : public CError {
public:
    explicit CDictError(WORD wCode = 0) : CError(DICT), m_wCode(wCode) {}
    CDictError(WORD wCode, const CByteStream& descriptor, DWORD dwTripletOffset, DWORD dwParamOffset)
        : CError(DICT), m_wCode(wCode), m_descriptor(descriptor), m_dwTripletOffset(dwTripletOffset),
          m_dwParamOffset(dwParamOffset) {}
    CDictError(const CDictError&) = default;
    CDictError& operator=(const CDictError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override { return 40132; }
    static void GetCodeString(WORD wCode, CStringW& text);

    WORD GetCode() const { return m_wCode; }
    void SetCode(WORD wCode) { m_wCode = wCode; }
    void GetDescriptor(CByteStream* pOut) const { if (pOut != nullptr) *pOut = m_descriptor; }
    const CByteStream& GetDescriptor() const { return m_descriptor; }
    void SetDescriptor(const CByteStream& descriptor) { m_descriptor.Empty(); m_descriptor = descriptor; }
    DWORD GetDescOffset() const { return m_dwDescOffset; }
    void SetDescOffset(DWORD dw) { m_dwDescOffset = dw; }
    DWORD GetTripletOffset() const { return m_dwTripletOffset; }
    void SetTripletOffset(DWORD dw) { m_dwTripletOffset = dw; }
    DWORD GetParamOffset() const { return m_dwParamOffset; }
    void SetParamOffset(DWORD dw) { m_dwParamOffset = dw; }

private:
    WORD m_wCode;
    CByteStream m_descriptor;
    DWORD m_dwDescOffset = 0;
    DWORD m_dwTripletOffset = 0;
    DWORD m_dwParamOffset = 0;
};
