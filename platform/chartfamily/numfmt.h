// Number formats of the charting family: the text a host gives an axis (or a label) for its
// numbers, parsed once and then applied to each value.
//
// Three forms are understood:
// - "General": up to ten significant digits, trailing zeros dropped; scientific (1.5E+12) when the
//   value needs more than eleven characters.
// - A printf form with exactly one conversion of a double (%g %G %f %e %E, with flags, width,
//   precision and an optional l), with literal text around it and %% for a percent sign.
// - A picture in up to three sections separated by ';' (positive; negative; zero), each made of
//   digit places 0 # ?, a decimal point, thousands separators (a ',' between digit places groups
//   by three; ',' after the last digit place divides by 1000), '%' (times 100), an exponent
//   E+ E- e+ e- followed by digit places, "quoted text", \x for one character, and any other
//   character that is not a letter. A negative value in the first section is written with a
//   leading '-'; a second section writes its absolute value as it stands.
// Parsing and formatting keep no shared state; an LvNumFmt may be used from several threads.
#pragma once

#include "platform/mfc/CString.h"

#include <memory>
#include <string>
#include <vector>

class LvNumFmt {
public:
    // The parsed format, or null with the reason in message ("Bad number format '...': ...").
    static std::unique_ptr<LvNumFmt> ParseFormat(const CStringW& text, CStringW* message);

    // The value written by the format; false (out untouched) for a value the format cannot write
    // (not a finite number, or too long for a printf form).
    bool FormatNumber(double value, CStringW& out) const;

    const CStringW& Text() const { return m_text; }

    struct Item {
        enum class Kind { Literal, Number } kind = Kind::Literal;
        std::u16string text;  // a literal
    };
    struct Section {
        std::vector<Item> items;          // literals around at most one number
        int intMin = 0;                   // '0' places before the point
        int intPlaces = 0;                // all digit places before the point
        int intSpace = 0;                 // '?' places before the point: a blank for each unused one
        int fracMin = 0;                  // '0' places after the point
        int fracMax = 0;                  // all digit places after the point
        int fracSpace = 0;                // '?' places after the point: a blank for each unused one
        bool point = false;
        bool grouping = false;
        int divideThousands = 0;
        int percents = 0;
        bool exponent = false;
        bool exponentPlus = false;        // E+ writes the sign of a positive exponent too
        int exponentMin = 0;              // '0' places of the exponent
        bool hasNumber() const { return intPlaces > 0 || fracMax > 0 || point; }
    };

private:
    enum class Form { General, Printf, Picture };
    LvNumFmt() = default;
    bool FormatPicture(const Section& s, double value, bool minus, CStringW& out) const;

    CStringW m_text;
    Form m_form = Form::General;
    std::string m_printf;
    std::vector<Section> m_sections;
};
