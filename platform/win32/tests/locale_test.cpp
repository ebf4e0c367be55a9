// GetDateFormatW and GetTimeFormatW: the user's formats from the regional settings in the
// registry store, the pictures written as Windows writes them, and the buffer contract.
#include "platform/win32/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

namespace {

// Checks the text that GetDateFormatW and GetTimeFormatW make from a SYSTEMTIME. SetFormat writes
// a format into the user's registry settings, and Date and Time then format with no picture of
// their own, so the stored value must be read afresh at each call. The second test calls the
// functions directly to check the size query, the short buffer, impossible dates and times, and
// conflicting flags.
class UserLocale : public vyktest::MachineFolderTest {
protected:
    static void SetFormat(const char* name, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Control Panel\\International", &key), ERROR_SUCCESS);
        // REG_SZ data counts its terminating null, hence size() + 1.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A null format means the user's stored one. The returned count must include the terminating
    // null, so "05/03/2026" has to give 11, and a failure has to give exactly 0.
    static std::u16string Date(const SYSTEMTIME& t, DWORD flags = 0, const char16_t* format = nullptr) {
        WCHAR out[64] = {};
        const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, format, out, 64);
        EXPECT_EQ(n, n > 0 ? static_cast<int>(std::u16string(out).size()) + 1 : 0);
        return out;
    }
    static std::u16string Time(const SYSTEMTIME& t, DWORD flags = 0, const char16_t* format = nullptr) {
        WCHAR out[64] = {};
        const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, format, out, 64);
        EXPECT_EQ(n, n > 0 ? static_cast<int>(std::u16string(out).size()) + 1 : 0);
        return out;
    }
    // Thursday 5 March 2026, 13:07:09.
    const SYSTEMTIME when_{2026, 3, 4, 5, 13, 7, 9, 0};
};

TEST_F(UserLocale, TheUsersOwnFormatsAreWrittenAsWindowsWritesThem) {
    struct Case {
        const char* shortDate;
        const char* timeFormat;
        std::u16string date, time;
    };
    // Quoted text is copied as it stands and a doubled quote inside it gives one: 'o''clock'
    // becomes o'clock. A single t gives only the first letter of PM.
    const Case cases[] = {
        {"dd/MM/yyyy", "HH:mm:ss", u"05/03/2026", u"13:07:09"},
        {"M/d/yy", "h:mm tt", u"3/5/26", u"1:07 PM"},
        {"yyyy-MM-dd", "H.mm", u"2026-03-05", u"13.07"},
        {"dddd, MMMM d 'of' yyyy", "hh 'o''clock' t", u"Thursday, March 5 of 2026", u"01 o'clock P"},
        {"ddd d MMM", "HH:mm", u"Thu 5 Mar", u"13:07"},
    };
    for (const Case& c : cases) {
        SetFormat("sShortDate", c.shortDate);
        SetFormat("sTimeFormat", c.timeFormat);
        EXPECT_EQ(Date(when_), c.date) << c.shortDate;
        EXPECT_EQ(Time(when_), c.time) << c.timeFormat;
    }
    // The separator goes with the part dropped: 13:07:09 becomes 13:07, then 13.
    SetFormat("sTimeFormat", "HH:mm:ss");
    EXPECT_EQ(Time(when_, TIME_NOSECONDS), u"13:07");
    EXPECT_EQ(Time(when_, TIME_NOMINUTESORSECONDS), u"13");
    // The store still holds "ddd d MMM" from the last case, so this result shows that a picture
    // passed in wins.
    EXPECT_EQ(Date(when_, 0, u"d.M.yyyy"), u"5.3.2026");
}

TEST_F(UserLocale, SizesBadDatesAndFlagsAnswerAsWindowsDoes) {
    SetFormat("sShortDate", "dd/MM/yyyy");
    // A size of 0 only asks for the length: ten characters and the null.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &when_, nullptr, nullptr, 0), 11);
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(0xDEAD);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &when_, nullptr, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Day 30 and month 2 are each in range; only together are they wrong.
    SYSTEMTIME bad = when_;
    bad.wMonth = 2;
    bad.wDay = 30;
    WCHAR out[64] = {};
    SetLastError(0xDEAD);
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, out, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0xDEAD);
    // DATE_SHORTDATE picks the user's format, so it cannot go with an explicit picture.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when_, u"yyyy", out, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    bad = when_;
    // Hours run from 0 to 23.
    bad.wHour = 24;
    SetLastError(0xDEAD);
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, out, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
