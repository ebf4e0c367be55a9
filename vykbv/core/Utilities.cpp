// Date-time stamps, the machine name, day-index bit values and the case-insensitive shell sorts.
#include "vykbv/core/Utilities.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

std::string Four(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

// The shell sort of both lists: `key` gives the text a position is ordered by.
template <class T, class Key>
void ShellSortNoCase(std::vector<T>& a, Key key) {
    // The last index is signed so that an empty list gives -1: the gap then starts at 1, the next
    // division makes it 0, and the sort ends without touching an element.
    const long ub = static_cast<long>(a.size()) - 1;
    long gap = 0;
    do {
        // The gap runs 1, 4, 13, 40 until it passes the last index. Ten elements (last index 9)
        // stop it at 13; the divisions below then give 4, 1 and 0, so passes run with gaps 4 and
        // 1.
        gap = 3 * gap + 1;
    } while (gap <= ub);
    for (;;) {
        gap = (gap + 1) / 3; // nearest whole number of gap / 3
        if (gap == 0) break; // the last pass, with gap 0, changes nothing
        for (long i = gap; i <= ub; ++i) {
            T temp = std::move(a[static_cast<std::size_t>(i)]);
            const std::string tempKey = text::UCase(key(temp));
            long j = i;
            // The strict comparison leaves equal keys where they are within one gap chain, which
            // also ends the inner loop early on lists already in order. Keys are upper-cased anew
            // for each comparison; only that of the moving element is kept.
            while (j >= gap && text::UCase(key(a[static_cast<std::size_t>(j - gap)])) > tempKey) {
                a[static_cast<std::size_t>(j)] = std::move(a[static_cast<std::size_t>(j - gap)]);
                j -= gap;
            }
            a[static_cast<std::size_t>(j)] = std::move(temp);
        }
    }
}

} // namespace

std::string GetDateTimeStamp(int layout, const std::string& prefix, std::string& compact,
                             const std::tm& t) {
    if (layout < 0) layout = 4;
    if (layout > 12) layout = 8;
    const std::string yyyy = Four(t.tm_year + 1900);
    const std::string mm = Two(t.tm_mon + 1);
    const std::string dd = Two(t.tm_mday);
    const std::string hh = Two(t.tm_hour);
    const std::string nn = Two(t.tm_min);
    const std::string ss = Two(t.tm_sec);
    if (layout == 12) {
        compact = yyyy + mm + dd + hh + nn + ss;
        return yyyy + "/" + mm + "/" + dd + " " + hh + ":" + nn + ":" + ss;
    }
    // Layouts 0 to 4 carry a two-digit year, 5 to 11 a four-digit one: 7 March 2024 gives "240307"
    // in layout 1 and "20240307" in layout 5.
    const std::string date = (layout < 5 ? yyyy.substr(2) : yyyy) + mm + dd;
    switch (layout) {
    case 0:
    case 1:
    case 5: return prefix + date;
    case 2:
    case 6: return prefix + date + hh;
    case 3:
    case 7: return prefix + date + hh + nn;
    default: return prefix + date + hh + nn + ss; // 4, 8, 9, 10, 11
    }
}

std::string GetDateTimeStamp(int layout, const std::string& prefix, std::string& compact) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return GetDateTimeStamp(layout, prefix, compact, local);
}

std::string GetMachineName(Globals& g) {
    if (!g.MachineName.empty()) return g.MachineName;
    char buf[256] = {};
    // One byte less than the zeroed buffer is offered, so a name that fills it still ends in a
    // NUL. A failed call stores nothing, and the next call asks the system again.
    if (gethostname(buf, 255) == 0) g.MachineName = text::UpToNul(std::string_view(buf, 255));
    return g.MachineName;
}

std::int32_t BitValueOfIndex(int n) {
    if (n <= 1) return 1;
    if (n >= 32) throw std::overflow_error("Overflow");
    // n = 4 gives 8, and n = 31 gives 1073741824, the largest power of two a signed 32-bit value
    // holds; that is why 32 is refused above.
    return static_cast<std::int32_t>(1u << (n - 1));
}

bool IsArrayDimensioned(const vyk::com::Variant& value) {
    // Reading the bound of an array without dimensions may throw; the exception is itself the
    // answer "not dimensioned" and does not reach the caller.
    try {
        if (!value.IsArray()) return false;
        const vyk::com::SafeArray& array = value.Array();
        if (array.Dims() == 0) return false;
        (void)array.UBound(1);
        return true;
    } catch (...) {
        return false;
    }
}

void GrowArray(vyk::com::Variant& value, std::int16_t& newIndex) {
    if (!IsArrayDimensioned(value)) {
        value = vyk::com::Variant(vyk::com::SafeArray::Vector(VT_VARIANT, 0, 0));
        newIndex = 0;
        return;
    }
    vyk::com::SafeArray& array = value.Array();
    const long next = static_cast<long>(array.UBound(1)) + 1;
    // Checked before the array is resized, so a throw leaves both the array and newIndex as they
    // were. An upper bound of 4 gives next = 5 and a new size of 6 elements.
    if (next > 32767) throw std::overflow_error("Overflow");
    array.Redim({vyk::com::SAFEARRAYBOUND{static_cast<ULONG>(next + 1), 0}}, true);
    newIndex = static_cast<std::int16_t>(next);
}

void SortListNoCase(std::vector<std::string>& list) {
    ShellSortNoCase(list, [](const std::string& s) -> const std::string& { return s; });
}

void SortPairListNoCase(std::vector<std::array<std::string, 2>>& rows) {
    ShellSortNoCase(rows, [](const std::array<std::string, 2>& r) -> const std::string& { return r[0]; });
}

} // namespace vykbv
