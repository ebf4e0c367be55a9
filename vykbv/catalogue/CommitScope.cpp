// The commit-scope field's rule and spinner.
#include "vykbv/catalogue/CommitScope.h"

#include <cmath>
#include <cstdint>

#include "platform/com/conversions.h"

namespace vykbv {
namespace {

// Keeps the commit-scope field empty or a whole 32-bit number, and moves it by ten rows for a
// spinner click. Both handlers write to the same field, so the limits in CommitScopeText and
// CommitScopeStep have to agree.
bool IsNumber(const std::string& text) { return !text.empty() && ::IsNumeric(vyk::com::Variant(text)); }

std::string Whole(double value) { return std::to_string(static_cast<long long>(value)); }

} // namespace

std::string CommitScopeText(const std::string& typed) {
    if (!IsNumber(typed)) return std::string();
    const double value = ::Val(std::string_view(typed));
    if (value > 2147483647.0) return "2147483647";
    // Below the range the field would overflow: it keeps the smallest whole number there is.
    if (value < -2147483648.0) return "-2147483648";
    return Whole(std::nearbyint(value));
}

std::string CommitScopeStep(const std::string& text, bool up) {
    const bool number = IsNumber(text);
    if (up) {
        if (!number) return "10";
        const double value = ::Val(std::string_view(text));
        // 2147483636 still grows to 2147483646; from 2147483637 on the text stays, so the sum
        // cannot pass the 32-bit limit.
        return value < 2147483637.0 ? Whole(value + 10) : text;
    }
    if (!number) return text;
    const double value = ::Val(std::string_view(text)) - 10;
    return value < 0 ? "0" : Whole(value);
}

void WireCommitScope(forms::TextBox& field, forms::VScrollBar& spinner) {
    spinner.SetMin(0);
    spinner.SetMax(32767);
    spinner.SetSmallChange(1);
    spinner.SetLargeChange(20);
    spinner.SetValue(100);
    field.OnChange = [&field] {
        const std::string kept = CommitScopeText(field.Text());
        // Only a differing text is written: a change raised by SetText then finds its own result
        // and the round ends.
        if (kept != field.Text()) field.SetText(kept);
    };
    spinner.OnChange = [&field, &spinner] {
        const int value = spinner.Value();
        if (value == 100) return;
        // A vertical bar's value falls when its upper part is clicked: 99 steps up, 101 down.
        field.SetText(CommitScopeStep(field.Text(), value < 100));
        // Back to rest for the next click; a change raised by this ends at the test for 100.
        spinner.SetValue(100);
    };
}

} // namespace vykbv
