// The schedule manager's masked edit: an edit control that takes only the characters of its type
// (integer, decimal number, time of day, or free text with allowed or excluded characters), reads
// its text back as a number or as a time hhmm, and may carry a spinner that steps its value.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/mfc/CWnd.h"
#include "services/kvtsched/CSpinner.h"

namespace vyk::kvtsched {

// A time of day typed as "9:30", "930", "11:4" or "1145" (the separator S, blanks around it
// allowed) as hhmm, 2400 the latest; nullopt for anything else.
std::optional<int> ParseTimeText(const std::string& text, const std::string& separator);

class CEditEx : public CWnd {
    DECLARE_DYNAMIC(CEditEx)

public:
    enum Type { Integer = 0, Decimal = 1, Time = 2, Free = 3 };

    CEditEx() = default;
    ~CEditEx() override;

    // The type and the characters typing may use; an attached spinner takes the type's mode.
    void SetType(int nType);
    int GetType() const { return m_nType; }
    // The integer range (for the decimal type the decimal range).
    void SetRange(long nMin, long nMax, BOOL bUnsigned = FALSE);
    void SetDoubleRange(double dMin, double dMax);
    void SetDecimals(int nDecimals);
    // Free text of these characters only / of any but these.
    void SetAllowedChars(const std::string& chars);
    void SetExcludedChars(const std::string& chars);
    const std::string& GetAllowedChars() const { return m_sAllowed; }

    // The spinner steps this edit from now on; it stays its owner's.
    void AttachSpinner(CSpinner* pSpinner);
    // A spinner of this edit's own in its rightmost 18 pixels; FALSE when it cannot be made.
    BOOL CreateOwnSpinner();
    CSpinner* GetSpinner() const { return m_pSpinner; }

    // The value of the text: as an integer (the time type gives hhmm), an unsigned integer or a
    // decimal (rounded to the decimal places); nullopt when the text has no such value.
    std::optional<long> GetInteger() const;
    std::optional<unsigned long> GetUnsigned() const;
    std::optional<double> GetDecimal() const;
    // The text has the form of its type and its value lies in the type's range.
    bool IsValid() const;

    // Typing: a character the type does not take beeps and is dropped.
    UINT OnGetDlgCode() override;

private:
    std::string Text() const { return GetWindowTextA().GetString(); }
    void ConfigureSpinner();
    bool Takes(char c) const;

    int m_nType = Free;
    std::string m_sExcluded, m_sAllowed;
    CSpinner* m_pSpinner = nullptr;
    std::unique_ptr<CSpinner> m_pOwnSpinner;
    long m_nMin = 0, m_nMax = 2147483647L;
    BOOL m_bUnsigned = FALSE;
    double m_dMin = 0.0, m_dMax = 2147483647.0;
    int m_nDecimals = -1;
};

} // namespace vyk::kvtsched
