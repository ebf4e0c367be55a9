// The user's date and time formats (see locale.h).
#include "platform/win32/locale.h"

#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace {

// Turns a date or a time of day into text by way of a picture string such as "dd/MM/yyyy".
// GetDateFormatW and GetTimeFormatW check their arguments, take the caller's picture or get one
// from UserFormat, and hand it to Expand with a lambda that writes one field; Deliver then
// measures or copies the result. UserFormat reads the registry at each call, so a changed setting
// shows at the next one. No mutable state is kept between calls.
constexpr const char* kInternational = "Control Panel\\International";

// A picture of the session's own locale (LC_TIME) in the Windows notation; empty for the C and
// POSIX locales, which stand for no choice of the user's, and for a picture with a field Windows
// cannot write.
std::string SessionFormat(nl_item item) {
    // A locale object of its own leaves the process's setlocale state untouched.
    locale_t session = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (session == static_cast<locale_t>(nullptr)) return {};
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), session);
    const std::string localeName = name != nullptr ? name : "";
    const char* format = nl_langinfo_l(item, session);
    const std::string strf = format != nullptr ? format : "";
    // The strings from nl_langinfo_l belong to the locale object, so both had to be copied before
    // this.
    freelocale(session);
    if (localeName.empty() || localeName == "C" || localeName == "POSIX" || localeName.rfind("C.", 0) == 0) return {};
    static const std::pair<char, const char*> kFields[] = {
        {'d', "dd"}, {'e', "d"}, {'m', "MM"}, {'y', "yy"}, {'Y', "yyyy"}, {'b', "MMM"}, {'h', "MMM"}, {'B', "MMMM"},
        {'a', "ddd"}, {'A', "dddd"}, {'H', "HH"}, {'k', "H"}, {'I', "hh"}, {'l', "h"}, {'M', "mm"}, {'S', "ss"},
        {'p', "tt"}, {'T', "HH:mm:ss"}, {'R', "HH:mm"}, {'D', "MM/dd/yy"}, {'F', "yyyy-MM-dd"}};
    // Translates strftime notation field by field: "%d.%m.%Y" becomes "dd.MM.yyyy".
    std::string out;
    for (std::size_t i = 0; i < strf.size(); ++i) {
        if (strf[i] != '%') {
            // A literal that is also a picture letter is quoted, or Expand would take it for a
            // field: "%H h %M" becomes "HH 'h' mm".
            if (std::strchr("dMyghHmst'", strf[i]) != nullptr) out += "'" + std::string(1, strf[i]) + "'";
            else out += strf[i];
            continue;
        }
        // Steps past the percent sign, then past padding flags and the E and O modifiers, which
        // pictures cannot express: "%-d" is read as "%d" and gives "dd".
        if (++i >= strf.size()) return {};
        while (i < strf.size() && std::strchr("-_0^#E O", strf[i]) != nullptr && strf[i] != ' ') ++i;
        const char field = i < strf.size() ? strf[i] : '\0';
        bool known = false;
        for (const auto& [letter, picture] : kFields)
            if (letter == field) out += picture, known = true;
        if (field == '%') out += '%', known = true;
        // One field without a counterpart, such as "%r", gives up the whole picture, so that
        // UserFormat uses its fallback rather than a partial format.
        if (!known) return {};
    }
    return out;
}

// A format of the user's regional settings: the store's, else the session locale's (sessionItem
// -1: the locale has none), else the default of the installation the machine imitates.
std::u16string UserFormat(const char* name, nl_item sessionItem, const char* fallback) {
    // Sources are tried from the weakest up: the registry value, read last, replaces what was
    // found here, and any failure to read it leaves this in place.
    std::string value = sessionItem >= 0 ? SessionFormat(sessionItem) : std::string();
    if (value.empty()) value = fallback;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternational, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char data[256] = {};
        // The byte held back keeps the zeroed buffer terminated even when the value fills the
        // rest.
        DWORD size = sizeof data - 1;
        DWORD type = 0;
        // An empty or non-string value counts as not set.
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) == ERROR_SUCCESS &&
            type == REG_SZ && data[0] != '\0')
            value.assign(data, strnlen(data, size));
        RegCloseKey(key);
    }
    return std::u16string(value.begin(), value.end());
}

// Widens byte by byte, which suits the digits and English names passed to it.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Pads with zeros on the left and never cuts: 5 in two digits is "05", 12 in one digit stays "12".
std::u16string Number(int value, std::size_t digits) {
    std::string text = std::to_string(value);
    while (text.size() < digits) text.insert(text.begin(), '0');
    return Ascii(text);
}

// Indexed by DayOfWeek's result, so Sunday must stay first. The abbreviations are the first three
// letters of these names and of the months.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The month must be 1 to 12, as it indexes the table. February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
    static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDaysIn[month - 1];
}

// 0 = Sunday, for a Gregorian date.
int DayOfWeek(int year, int month, int day) {
    // Month offsets for a year counted from March: January and February belong to the year before,
    // which puts the leap day last. For 29 February 2024 the year becomes 2023, and 2023 + 505 -
    // 20 + 5 + 3 + 29 = 2545, which leaves 4, a Thursday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
}

SYSTEMTIME Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, where localtime would share one between threads.
    localtime_r(&t, &local);
    SYSTEMTIME now{};
    now.wYear = static_cast<WORD>(local.tm_year + 1900);
    now.wMonth = static_cast<WORD>(local.tm_mon + 1);
    now.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    now.wDay = static_cast<WORD>(local.tm_mday);
    now.wHour = static_cast<WORD>(local.tm_hour);
    now.wMinute = static_cast<WORD>(local.tm_min);
    now.wSecond = static_cast<WORD>(local.tm_sec);
    return now;
}

// Writes a picture with the given letters for fields; quoted text is copied.
template <class Field>
std::u16string Expand(const std::u16string& picture, const std::u16string& letters, Field field) {
    std::u16string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            // Inside quotes a doubled quote stands for one, so 'o''clock' gives o'clock. A quote
            // left open runs to the end of the picture.
            std::size_t j = i + 1;
            for (; j < picture.size(); ++j) {
                if (picture[j] != u'\'') {
                    out += picture[j];
                } else if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
                    out += u'\'';
                    ++j;
                } else {
                    break;
                }
            }
            // Steps over the closing quote; after an open one this lands past the end, which the
            // loop's test allows.
            i = j + 1;
            continue;
        }
        if (letters.find(c) == std::u16string::npos) {
            out += c;
            ++i;
            continue;
        }
        // A run of one letter is a single field, and its length picks the form: "dd/MM" calls
        // field with d and 2, copies the slash, then calls it with M and 2.
        std::size_t n = 1;
        while (i + n < picture.size() && picture[i + n] == c) ++n;
        out += field(c, n);
        i += n;
    }
    return out;
}

// Copies the result as the functions' contract says.
int Deliver(const std::u16string& text, LPWSTR buffer, int size) {
    const int needed = static_cast<int>(text.size()) + 1;
    // Tested before the buffer, since a caller asking for the size may pass null. "31/12/2024"
    // needs 11.
    if (size == 0) return needed;
    if (buffer == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = u'\0';
    return needed;
}

} // namespace

int GetDateFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate) {
    try {
        if (cchDate < 0 || (cchDate > 0 && lpDateStr == nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The flags choose between the user's own formats, so they exclude a given picture and
        // each other.
        if ((lpFormat != nullptr && dwFlags != 0) || (dwFlags & ~(DATE_SHORTDATE | DATE_LONGDATE)) != 0 ||
            dwFlags == (DATE_SHORTDATE | DATE_LONGDATE)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        const SYSTEMTIME date = lpDate != nullptr ? *lpDate : Now();
        // The month is checked first because DaysInMonth indexes its table with it.
        if (date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1 || date.wDay > DaysInMonth(date.wYear, date.wMonth)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Without flags the short date is used.
        const std::u16string picture = lpFormat != nullptr ? std::u16string(lpFormat)
                                       : dwFlags & DATE_LONGDATE ? UserFormat("sLongDate", -1, "dd MMMM yyyy")
                                                                 : UserFormat("sShortDate", D_FMT, "dd/MM/yyyy");
        // Computed from the date; the caller's wDayOfWeek is not consulted.
        const int weekday = DayOfWeek(date.wYear, date.wMonth, date.wDay);
        const std::u16string text = Expand(picture, u"dMyg", [&](char16_t c, std::size_t n) -> std::u16string {
            switch (c) {
            case u'd':
                if (n <= 2) return Number(date.wDay, n);
                return n == 3 ? Ascii(std::string(kDays[weekday], 3)) : Ascii(kDays[weekday]);
            case u'M':
                if (n <= 2) return Number(date.wMonth, n);
                return n == 3 ? Ascii(std::string(kMonths[date.wMonth - 1], 3)) : Ascii(kMonths[date.wMonth - 1]);
            // For 2005, y gives "5", yy gives "05" and longer runs give "2005".
            case u'y':
                if (n == 1) return Number(date.wYear % 100, 1);
                if (n == 2) return Number(date.wYear % 100, 2);
                return Number(date.wYear, 4);
            default:
                return u"A.D.";
            }
        });
        return Deliver(text, lpDateStr, cchDate);
    } catch (...) {
        // Any exception ends here as an error code, so none reaches a caller that expects Win32
        // behaviour.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int GetTimeFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime) {
    try {
        if (cchTime < 0 || (cchTime > 0 && lpTimeStr == nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
        // Unlike the date flags, these may accompany a given picture, because they alter whichever
        // picture is used.
        if ((dwFlags & ~known) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        const SYSTEMTIME time = lpTime != nullptr ? *lpTime : Now();
        if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string picture = lpFormat != nullptr ? std::u16string(lpFormat) : UserFormat("sTimeFormat", T_FMT, "HH:mm:ss");
        // Dropping a field drops the separator before it too.
        auto drop = [&](char16_t letter) {
            // In "HH:mm:ss tt" the s run starts at 6; going back over the colon stops after the m,
            // so ":ss" is erased and "HH:mm tt" remains. A quote also stops the way back.
            const std::size_t at = picture.find(letter);
            if (at == std::u16string::npos) return;
            std::size_t from = at;
            while (from > 0 && std::u16string(u"hHmst'").find(picture[from - 1]) == std::u16string::npos) --from;
            std::size_t to = at;
            while (to < picture.size() && picture[to] == letter) ++to;
            picture.erase(from, to - from);
        };
        if (dwFlags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) drop(u's');
        // Runs on what the first drop left: "HH:mm:ss" is "HH:mm" by now and ends as "HH".
        if (dwFlags & TIME_NOMINUTESORSECONDS) drop(u'm');
        const bool force24 = (dwFlags & TIME_FORCE24HOURFORMAT) != 0;
        // A 24-hour clock needs no AM or PM, so forcing it also silences the marker.
        const bool noMarker = (dwFlags & TIME_NOTIMEMARKER) != 0 || force24;
        const std::u16string text = Expand(picture, u"hHmst", [&](char16_t c, std::size_t n) -> std::u16string {
            switch (c) {
            case u'h':
                if (force24) return Number(time.wHour, n >= 2 ? 2 : 1);
                // On the 12-hour clock 0 and 12 both show as 12, and 13 as 1.
                return Number(time.wHour % 12 == 0 ? 12 : time.wHour % 12, n >= 2 ? 2 : 1);
            case u'H': return Number(time.wHour, n >= 2 ? 2 : 1);
            case u'm': return Number(time.wMinute, n >= 2 ? 2 : 1);
            case u's': return Number(time.wSecond, n >= 2 ? 2 : 1);
            default:
                if (noMarker) return u"";
                return n == 1 ? std::u16string(time.wHour < 12 ? u"A" : u"P") : std::u16string(time.wHour < 12 ? u"AM" : u"PM");
            }
        });
        return Deliver(text, lpTimeStr, cchTime);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
