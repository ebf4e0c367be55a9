// CSQLError: the SQL communication area of a failed or warned request, built from a server's SQLCA
// or mapped from a DDM reply or a communication failure, with its SQLSTATE predicates and text.
#pragma once

#include "kverror/CError.h"

#include <vector>

// Holds one SQL result: a code, a state, warning flags, counters and the message tokens. A caller
// fills it field by field, or lets a constructor map another error object, and then asks the
// predicates or GetString. The setters check nothing against each other: SetSQLState, for one,
// does not touch the SQLCODE. Setting SQLERRMC is the exception that changes a second field, as it
// splits the text into tokens again.
class CSQLError : public CError {
public:
    CSQLError();
    CSQLError(long lSQLCode, LPCWSTR lpszSQLState);
    // The first 5 bytes of SQLSTATE and 8 of SQLERRPROC, 8-bit text.
    CSQLError(long lSQLCode, const unsigned char* pSQLState, const unsigned char* pSQLErrProc);
    explicit CSQLError(const CSQLError* pSource);
    explicit CSQLError(const CDDMError* pSource);
    explicit CSQLError(const CAPPCError* pSource);
    explicit CSQLError(const CCPICError* pSource);
    explicit CSQLError(const CTCPError* pSource);
    CSQLError(const CSQLError&) = default;
    CSQLError& operator=(const CSQLError&) = default;

    void GetString(CStringW& text) const override;
    UINT GetHelpID() const override;

    BOOL IsError() const;
    BOOL IsSuccess() const;
    BOOL IsWarning() const;
    BOOL IsSuccessOrWarning() const;
    BOOL IsNoDataFound() const;
    BOOL IsObjectNotFound() const;
    BOOL IsDuplicateObject() const;
    // These overrides let code that holds just a CError pointer ask for the SQL outcome without a
    // cast.
    BOOL IsSQLError() const override { return IsError(); }
    BOOL IsSQLSuccess() const override { return IsSuccess(); }
    BOOL IsSQLWarning() const override { return IsWarning(); }
    BOOL IsSQLSuccessOrWarning() const override { return IsSuccessOrWarning(); }
    BOOL IsSQLNoDataFound() const override { return IsNoDataFound(); }
    BOOL IsSQLObjectNotFound() const override { return IsObjectNotFound(); }
    BOOL IsSQLDuplicateObject() const override { return IsDuplicateObject(); }

    long GetSQLCode() const { return m_lSQLCode; }
    void SetSQLCode(long l) { m_lSQLCode = static_cast<int32_t>(l); }
    const CStringW& GetSQLState() const { return m_strSQLState; }
    void SetSQLState(LPCWSTR s) { m_strSQLState = s; }
    const CStringW& GetSQLErrProc() const { return m_strSQLErrProc; }
    void SetSQLErrProc(LPCWSTR s) { m_strSQLErrProc = s; }
    const CStringW& GetSQLRDBName() const { return m_strRDBName; }
    void SetSQLRDBName(LPCWSTR s) { m_strRDBName = s; }
    // Numbered from 1 as in the SQLCA, so n = 3 reads m_lErrD[2]; outside 1 to 6 the getter gives
    // 0 and the setter does nothing.
    long GetSQLErrD(int n) const { return n >= 1 && n <= 6 ? m_lErrD[n - 1] : 0; }
    void SetSQLErrD(int n, long l) { if (n >= 1 && n <= 6) m_lErrD[n - 1] = static_cast<int32_t>(l); }
    long GetSQLErrD1() const { return m_lErrD[0]; }
    long GetSQLErrD2() const { return m_lErrD[1]; }
    long GetSQLErrD3() const { return m_lErrD[2]; }
    long GetSQLErrD4() const { return m_lErrD[3]; }
    long GetSQLErrD5() const { return m_lErrD[4]; }
    long GetSQLErrD6() const { return m_lErrD[5]; }
    // SQLWARN0 .. SQLWARNA by index 0..10.
    char GetSQLWarn(int n) const { return n >= 0 && n <= 10 ? m_cWarn[n] : ' '; }
    void SetSQLWarn(int n, char c) { if (n >= 0 && n <= 10) m_cWarn[n] = c; }
    // The complete message when there is one, else SQLERRMC.
    CStringW GetSQLErrMsg() const;
    void SetSQLErrMsg(LPCWSTR lpszErrMsg);
    // That many bytes of 8-bit text (UTF-8 here).
    void SetSQLErrMsg(const unsigned char* pBytes, WORD wLength);
    WCHAR GetSQLErrMsgDelim() const { return m_chDelim; }
    // Does not split SQLERRMC again, so a different delimiter has to be set before SetSQLErrMsg.
    void SetSQLErrMsgDelim(WCHAR ch) { m_chDelim = ch; }
    const std::vector<CStringW>& GetTokens() const { return m_tokens; }
    const CStringW& GetServerProductID() const { return m_strProductID; }
    // The first three characters select the message table and the whole is matched against the row
    // prefixes; while it is empty, GetString uses the general text.
    void SetServerProductID(LPCWSTR s) { m_strProductID = s; }
    void GetCompleteMessage(CStringW& out) const { out = m_strComplete; }
    // While not empty, this replaces the text of both GetString and GetSQLErrMsg; SQLERRMC and the
    // tokens stay as they are.
    void SetCompleteMessage(LPCWSTR s) { m_strComplete = s; }

protected:
    void Init();
    void GetTokensFromErrorString();

private:
    void SetMapped(long lSQLCode, LPCWSTR lpszSQLState, const CStringW& errmc);

    // Kept at 32 bits whatever the width of long: the setter narrows and GetSQLCode widens again.
    int32_t m_lSQLCode = 0;
    CStringW m_strSQLState;
    CStringW m_strSQLErrProc;
    CStringW m_strRDBName;
    int32_t m_lErrD[6] = {};
    char m_cWarn[11] = {};
    CStringW m_strErrMC;
    WCHAR m_chDelim = 0x00FF;
    std::vector<CStringW> m_tokens;
    CStringW m_strProductID;
    CStringW m_strComplete;
};
