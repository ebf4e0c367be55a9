// The masked edit (see CEditEx.h).
#include "services/kvtsched/CEditEx.h"

#include <cmath>
#include <cstdlib>

#include "platform/forms/MessageBeep.h"
#include "platform/win32/system.h"

namespace vyk::kvtsched {
namespace {

// Reads an edit control's text as an integer, a decimal or an hhmm time, tests it against a range,
// and gives an attached spinner the same type and limits. Typed characters are tested singly in
// OnGetDlgCode through Takes, while the getters parse the whole text and answer nullopt on
// failure, which IsValid builds on. Set the type before the range: SetRange copies its limits to
// the decimal range only when the type is already Decimal.
constexpr LONG kSpinnerWidth = 18;

// Judges what the strto functions leave unread. An empty tail passes, so "12" and "12 " are
// numbers and "12x" is not.
bool OnlySpaces(const char* p) {
    for (; *p; ++p)
        if (*p != ' ') return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string DecimalSeparator() { return IntlSeparator("sDecimal", "."); }
std::string TimeSeparator() { return IntlSeparator("sTime", ":"); }

// A time bound of the spinner: within 0 .. 2400, with no hour past 24 and no minute past 59.
long TimeBound(long v) {
    if (v < 0) return 0;
    // The default maximum of 2147483647 ends here, so a time spinner with no range of its own
    // stops at 2400.
    if (v > 2400) return 2400;
    if (v / 100 == 24) return 2400;
    // Minutes past 59 fall back to 59 within the same hour: 1275 becomes 1259.
    if (v % 100 >= 60) return v / 100 * 100 + 59;
    return v;
}

} // namespace

// Gathers at most four digits in one pass and decides at the end, from their count and from
// whether a separator was really typed, which of them are hours and which are minutes.
std::optional<int> ParseTimeText(const std::string& text, const std::string& separator) {
    int digits[4] = {0, 0, 0, 0};
    int n = 0;
    bool seen = false;    // the separator came (or counts as come)
    bool inText = false;  // the separator is really in the text
    bool ended = false;
    const std::string& S = separator;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (ended) {
            if (c != ' ') return std::nullopt;
            ++i;
            continue;
        }
        if (c == ' ') {
            if (n == 0) {
                ++i;
                continue;
            }
            // A blank may only lead or trail: "9 :30" has one digit at this point and is refused,
            // and after ended only further blanks pass.
            if (n < 3) return std::nullopt;
            ended = true;
            ++i;
            continue;
        }
        if (!S.empty() && text.compare(i, S.size(), S) == 0) {
            if (seen || n == 0) return std::nullopt;
            // A one-digit hour gets its leading zero here, so "9:30" is held as 0, 9, 3, 0 and
            // reads as 930.
            if (n == 1) {
                digits[1] = digits[0];
                digits[0] = 0;
                n = 2;
            }
            seen = inText = true;
            i += S.size();
            continue;
        }
        if (!IsDigit(c)) return std::nullopt;
        if (n == 4 || (n == 2 && !seen)) return std::nullopt;
        digits[n++] = c - '0';
        ++i;
        // With no separator still to come, the minutes may follow directly, as in "1145". If one
        // lies further on, seen stays false and a third digit before it is refused, as in "930:".
        if (n == 2 && !seen && (S.empty() || text.find(S, i) == std::string::npos)) seen = true;
    }
    if (n < 3) return std::nullopt;
    int ht, hu, mt, mu;
    // Three digits are ambiguous without inText: "11:4" gives 1104, a single minute digit, while
    // "930" gives 930, a single hour digit.
    if (n == 4) {
        ht = digits[0], hu = digits[1], mt = digits[2], mu = digits[3];
    } else if (inText) {
        ht = digits[0], hu = digits[1], mt = 0, mu = digits[2];
    } else {
        ht = 0, hu = digits[0], mt = digits[1], mu = digits[2];
    }
    if (ht > 2 || (ht == 2 && hu > 4) || mt > 5) return std::nullopt;
    // Hour 24 exists only as 2400 itself; 2401 is refused.
    if (ht == 2 && hu == 4 && (mt != 0 || mu != 0)) return std::nullopt;
    return ht * 1000 + hu * 100 + mt * 10 + mu;
}

IMPLEMENT_DYNAMIC(CEditEx, CWnd)

CEditEx::~CEditEx() { m_pOwnSpinner.reset(); }

void CEditEx::SetType(int nType) {
    m_nType = nType;
    m_sExcluded.clear();
    switch (nType) {
    case Integer: m_sAllowed = "0123456789-+"; break;
    case Decimal: m_sAllowed = "0123456789-+" + DecimalSeparator(); break;
    case Time: m_sAllowed = "0123456789" + TimeSeparator(); break;
    // With both character sets empty, Takes accepts everything.
    default: m_sAllowed.clear(); break;
    }
    if (m_pSpinner) ConfigureSpinner();
}

void CEditEx::SetRange(long nMin, long nMax, BOOL bUnsigned) {
    m_nMin = nMin;
    m_nMax = nMax;
    m_bUnsigned = bUnsigned;
    if (m_nType == Decimal) {
        m_dMin = static_cast<double>(nMin);
        m_dMax = static_cast<double>(nMax);
    }
    if (m_pSpinner) ConfigureSpinner();
}

void CEditEx::SetDoubleRange(double dMin, double dMax) {
    m_dMin = dMin;
    m_dMax = dMax;
    if (m_pSpinner) m_pSpinner->SetDoubleRange(dMin, dMax);
}

void CEditEx::SetDecimals(int nDecimals) {
    m_nDecimals = nDecimals;
    if (m_pSpinner) m_pSpinner->SetDecimals(nDecimals);
}

void CEditEx::SetAllowedChars(const std::string& chars) {
    m_nType = Free;
    m_sAllowed = chars;
    m_sExcluded.clear();
}

void CEditEx::SetExcludedChars(const std::string& chars) {
    m_nType = Free;
    m_sExcluded = chars;
    m_sAllowed.clear();
}

// Passing null detaches: the setters then leave the former spinner alone.
void CEditEx::AttachSpinner(CSpinner* pSpinner) {
    m_pSpinner = pSpinner;
    if (m_pSpinner) ConfigureSpinner();
}

void CEditEx::ConfigureSpinner() {
    // Indexed by Type, so Integer, Decimal, Time and Free become the spinner modes 1, 2, 3 and 0;
    // a type outside the enum also gets 0.
    static constexpr int kModes[] = {1, 2, 3, 0};
    m_pSpinner->SetBuddy(this);
    m_pSpinner->SetType(m_nType >= 0 && m_nType <= 3 ? kModes[m_nType] : 0);
    if (m_nType == Decimal) {
        m_pSpinner->SetDoubleRange(m_dMin, m_dMax);
        m_pSpinner->SetDecimals(m_nDecimals);
    } else if (m_nType == Time) {
        m_pSpinner->SetRange(TimeBound(m_nMin), TimeBound(m_nMax), FALSE);
    } else if (m_nType == Integer) {
        m_pSpinner->SetRange(m_nMin, m_nMax, m_bUnsigned);
    }
}

BOOL CEditEx::CreateOwnSpinner() {
    if (m_pOwnSpinner) return TRUE;
    // The edit must already have its control and its parent, since the spinner is made as a
    // sibling placed by the edit's rectangle.
    if (!GetControl() || !GetParent()) return FALSE;
    const CRect edit = GetWindowRect();
    const CRect spin(edit.right - kSpinnerWidth, edit.top, edit.right, edit.bottom);
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first; a failure here selects
    // the gap of 2.
    version.dwOSVersionInfoSize = sizeof version;
    const LONG gap = GetVersionExA(&version) && version.dwMajorVersion >= 4 ? 1 : 2;
    auto spinner = std::make_unique<CSpinner>();
    if (!spinner->Create(spin, GetParent())) return FALSE;
    // The edit is narrowed only after the spinner exists, so a failed Create leaves it at full
    // width. With a right edge of 170 and a gap of 1, the spinner starts at 152 and the edit ends
    // at 151.
    MoveWindow(CRect(edit.left, edit.top, spin.left - gap, edit.bottom));
    m_pOwnSpinner = std::move(spinner);
    AttachSpinner(m_pOwnSpinner.get());
    return TRUE;
}

std::optional<long> CEditEx::GetInteger() const {
    const std::string text = Text();
    if (m_nType == Time) {
        const auto hhmm = ParseTimeText(text, TimeSeparator());
        if (!hhmm) return std::nullopt;
        return *hhmm;
    }
    if (m_nType != Integer) return std::nullopt;
    if (m_bUnsigned) {
        const auto u = GetUnsigned();
        if (!u) return std::nullopt;
        // The cast can turn a large unsigned value negative where long has 32 bits; IsValid
        // therefore calls GetUnsigned directly for unsigned fields.
        return static_cast<long>(*u);
    }
    const char* start = text.c_str();
    char* end = nullptr;
    // Parsing in 64 bits lets a number beyond 32 bits be seen and refused rather than clamped to a
    // limit.
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || !OnlySpaces(end) || v < -2147483648LL || v > 2147483647LL) return std::nullopt;
    return static_cast<long>(v);
}

std::optional<unsigned long> CEditEx::GetUnsigned() const {
    if (m_nType != Integer) return std::nullopt;
    const std::string text = Text();
    // strtoull accepts a minus sign and wraps the value round, so the sign has to be refused
    // beforehand.
    if (text.find('-') != std::string::npos) return std::nullopt;
    const char* start = text.c_str();
    char* end = nullptr;
    const unsigned long long v = std::strtoull(start, &end, 10);
    if (end == start || !OnlySpaces(end) || v > 4294967295ULL) return std::nullopt;
    return static_cast<unsigned long>(v);
}

std::optional<double> CEditEx::GetDecimal() const {
    std::string text = Text();
    // The C run time reads a point; the profile's separator stands for it.
    const std::string separator = DecimalSeparator();
    if (separator != ".")
        for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1))
            text.replace(at, separator.size(), ".");
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start || !OnlySpaces(end)) return std::nullopt;
    // Zero places takes the floor, so -1.5 becomes -2, and a negative m_nDecimals leaves the value
    // unrounded.
    if (m_nDecimals == 0) {
        value = std::floor(value);
    } else if (m_nDecimals > 0) {
        const double scale = std::pow(10.0, m_nDecimals);
        // Rounds halves away from zero by working on the magnitude and restoring the sign: with
        // one place, 0.25 becomes 0.3 and -0.25 becomes -0.3.
        value = std::copysign(std::floor(std::fabs(value) * scale + 0.5) / scale, value);
    }
    return value;
}

bool CEditEx::IsValid() const {
    switch (m_nType) {
    case Integer: {
        if (m_bUnsigned) {
            const auto u = GetUnsigned();
            // The limits are stored as signed longs and compared as 32-bit unsigned values, so a
            // maximum of -1 means 4294967295.
            return u && *u >= static_cast<std::uint32_t>(m_nMin) && *u <= static_cast<std::uint32_t>(m_nMax);
        }
        const auto v = GetInteger();
        return v && *v >= m_nMin && *v <= m_nMax;
    }
    case Decimal: {
        const auto d = GetDecimal();
        return d && *d >= m_dMin && *d <= m_dMax;
    }
    case Time: {
        const auto t = GetInteger();
        return t && *t >= m_nMin && *t <= m_nMax;
    }
    default:
        for (char c : Text())
            if (!Takes(c)) return false;
        return true;
    }
}

bool CEditEx::Takes(char c) const {
    // A non-empty allowed set decides alone; the excluded set counts only when there is none.
    if (!m_sAllowed.empty()) return m_sAllowed.find(c) != std::string::npos;
    return m_sExcluded.find(c) == std::string::npos;
}

UINT CEditEx::OnGetDlgCode() {
    const MSG* current = GetCurrentMessage();
    // WM_GETDLGCODE carries in lParam the message being processed, or null when the question is a
    // general one.
    const MSG* msg = current ? reinterpret_cast<const MSG*>(current->lParam) : nullptr;
    if (msg && msg->message == WM_CHAR) {
        const auto c = static_cast<unsigned>(msg->wParam);
        // Control characters such as backspace, and codes above 127, go to the base class
        // untested.
        if (c >= 32 && c <= 127 && !Takes(static_cast<char>(c))) {
            MessageBeep(0);
            return DLGC_WANTMESSAGE;
        }
    }
    return CWnd::OnGetDlgCode();
}

} // namespace vyk::kvtsched
