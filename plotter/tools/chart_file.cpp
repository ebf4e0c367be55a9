// The reader of the chart host's data files and the drawing of the chart each one describes.
#include "plotter/tools/chart_file.h"

#include "plotter/app.h"
#include "plotter/column.h"
#include "plotter/pie.h"

#include <cstdlib>
#include <sstream>

namespace {

// Inclusive bound for either side of the surface. The refusal text in DrawChartFile spells out
// 4096 itself, so both change together.
constexpr int kLargestSide = 4096;

// The data files are UTF-8; labels may be Hebrew.
CStringW Wide(const std::string& s) { return CStringW(vyk::mfc::Utf8ToUtf16(s).c_str()); }

// The way back from Wide, for errors and reports that leave in the result. The copy is made from a
// bare pointer, so it ends at the first null character.
std::string Narrow(const CStringW& s) { return vyk::mfc::Utf16ToUtf8(std::u16string(s.GetString())); }

// Tries the forms in a fixed order and lets the first that fits decide the variant's type: quoted
// text, boolean, colour, number, percentage, point. Nothing is refused, because what fits no form
// stays a string. Quotes force text: 12 becomes a float, "12" a string.
LvFieldVariant ParseValue(const std::string& text) {
    LvFieldVariant v;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string inner;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\\' && i + 2 < text.size() && (text[i + 1] == 't' || text[i + 1] == '\\')) {
                inner += text[++i] == 't' ? '\t' : '\\';
                continue;
            }
            inner += text[i];
        }
        v.SetString(Wide(inner));
        return v;
    }
    if (text == "true" || text == "false") {
        v.SetBoolean(text == "true");
        return v;
    }
    if (text.size() == 7 && text[0] == '#') {
        unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
        // The digits read red, green, blue from the left: #FF8000 gives 0xFF, 0x80 and 0x00.
        v.SetColor(RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)));
        return v;
    }
    char* end = nullptr;
    // Where strtod stops picks the form: at the end a float, at a lone % a percentage, at a comma
    // perhaps a point. It also takes exponents, hex, inf and nan, so such words need quotes to
    // stay text.
    double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && end != text.c_str()) {
        if (*end == '\0') {
            v.SetFloat(d);
            return v;
        }
        if (*end == '%' && end[1] == '\0') {
            // Stored as a fraction: 25% becomes 0.25.
            v.SetPercentage(d / 100.0);
            return v;
        }
        if (*end == ',') {
            char* end2 = nullptr;
            double y = std::strtod(end + 1, &end2);
            // The second number must reach the end of the text, so 1.5,-2 is a point while 1,2,3
            // falls through to a string.
            if (end2 != nullptr && *end2 == '\0') {
                v.SetPoint(LvWPoint{d, y});
                return v;
            }
        }
    }
    v.SetString(Wide(text));
    return v;
}

int ChartType(const std::string& kind) {
    if (kind == "pie2d") return ELEM_PIE_CHART_2D;
    if (kind == "pie3d") return ELEM_PIE_CHART_3D;
    if (kind == "column3d") return ELEM_XYZCOL_CHART_3D;
    return -1;
}

} // namespace

// Runs the file line by line, each line acting on the chart, axis, series or point made last, and
// stops at the first line that fails. Whether or not a line failed, the elements made so far are
// then completed, the context's reports copied and everything released; drawing alone needs a file
// without failures.
ChartFileResult DrawChartFile(std::istream& in, HWND window) {
    // The same 96 pixels to the inch as the canvas scale and the divisions by 96.0 and 192.0
    // below.
    vyk::gdi::SetLogPixels(96);
    HDC dc = nullptr;
    // One world unit is an inch on this canvas; host lengths are inches too.
    LvGraphicCanvas* canvas = nullptr;
    LvPlotterApp& app = LvPlotterApp::GetLib();
    LvPropertyContext context;
    LvChartElem* chart = nullptr;
    LvDataElem* data = nullptr;
    LvAxisElem* axis = nullptr;
    LvSeriesElem* series = nullptr;
    LvPointElem* point = nullptr;
    // Kept in creation order, parents before their children. The pointers above only borrow from
    // it and are good until the release loop.
    std::vector<LvElement*> held;  // every element made, to complete and release
    bool placed = false, ok = true;
    int width = 640, height = 480;
    std::string line;
    int lineNo = 0;
    ChartFileResult result;
    // Ends the reading loop through ok. Branches that would go on to use a missing element or
    // value also break at once.
    auto fail = [&](const std::string& why) {
        result.error = std::to_string(lineNo) + ": " + why;
        ok = false;
    };
    while (ok && std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string verb, what;
        // Blank lines and # lines are skipped after being counted, so error numbers match the
        // file's own lines.
        if (!(words >> verb) || verb[0] == '#') continue;
        words >> what;
        CStringW error;
        if (verb == "new" && what == "chart") {
            std::string kind;
            // A size left out keeps the 640 by 480 set above, since reading at the end of the line
            // leaves the variable alone. A word that is no number stores 0 and is refused as below
            // 16.
            words >> kind >> width >> height;
            // A side past the largest keeps a picture of the size asked for from taking all memory.
            if (chart != nullptr || ChartType(kind) < 0 || width < 16 || height < 16 || width > kLargestSide ||
                height > kLargestSide) {
                fail("expected one: new chart pie2d|pie3d|column3d <width 16-4096> <height 16-4096>");
                break;
            }
            vyk::gdi::SetWindowSurface(window, width, height);
            dc = GetDC(window);
            canvas = new LvGraphicCanvas(dc, 96.0);
            chart = app.CreateChart(ChartType(kind), u"Chart", canvas, &error);
            if (chart == nullptr) fail(Narrow(error));
            else held.push_back(chart);
        } else if (chart == nullptr) {
            fail("the first line makes the chart");
        } else if (verb == "new" && what == "axis") {
            int type = 0;
            words >> type;
            axis = chart->CreateAxisElem(type, u"Axis", canvas, &error);
            if (axis == nullptr) fail(Narrow(error));
            else held.push_back(axis);
        } else if (verb == "new" && what == "series") {
            std::string name;
            // Takes the rest of the line, so a series name may hold blanks.
            std::getline(words >> std::ws, name);
            // The first series makes the one data element, of the type that suits the chart; later
            // series share it.
            if (data == nullptr) {
                const int type = chart->GetType() == ELEM_PIE_CHART_2D ? ELEM_PIE_DATA_2D
                                 : chart->GetType() == ELEM_PIE_CHART_3D ? ELEM_PIE_DATA_3D
                                                                         : ELEM_XYZCOL_DATA_3D;
                data = chart->CreateDataElem(type, u"Data", canvas, &error);
                if (data == nullptr) {
                    fail(Narrow(error));
                    break;
                }
                held.push_back(data);
            }
            series = data->CreateSeriesElem(Wide(name), canvas, &error);
            if (series == nullptr) fail(Narrow(error));
            else held.push_back(series);
        } else if (verb == "new" && what == "point") {
            std::string label, value;
            // Label and value are one word each, as blanks separate them.
            words >> label >> value;
            if (series == nullptr || value.empty()) {
                fail("expected: new point <label> <value> after a series");
                break;
            }
            point = series->CreatePointElem(Wide(label), canvas, &error);
            if (point == nullptr) {
                fail(Narrow(error));
                break;
            }
            held.push_back(point);
            LvFieldVariant l, v = ParseValue(value);
            // Set directly as a string, so a label such as 2019 is not turned into a number by
            // ParseValue.
            l.SetString(Wide(label));
            if (!point->SetPropertyEx(&context, u"Label", -1, l) || !point->SetPropertyEx(&context, u"Value", -1, v))
                fail("refused: point " + label + " " + value);
        } else if (verb == "axis" && what == "kind") {
            int kind = -1;
            words >> kind;
            if (axis == nullptr || !axis->SetAxisKind(kind)) fail("expected: axis kind 0|1|2 after an axis that takes it");
        } else if (verb == "axis" && what == "format") {
            std::string format;
            std::getline(words >> std::ws, format);
            // The cast also gives null for a null axis, so one test covers no axis and an axis of
            // another kind.
            auto* values = dynamic_cast<LvValueAxisElem*>(axis);
            if (values == nullptr) fail("expected: axis format <text> after a value axis");
            else values->numberFormat.SetValue(Wide(format));
        } else if (verb == "axis" && what == "align") {
            std::string align;
            words >> align;
            const int code = align == "left" ? 0 : align == "right" ? 1 : align == "justified" ? 2 : align == "centre" ? 3 : -1;
            if (axis == nullptr || code < 0) {
                fail("expected: axis align left|right|centre|justified after an axis");
            } else {
                // Replaces bits 1-3 and keeps bit 0, the automatic line height: flags 1 with
                // centre gives 1 | (3 << 1) = 7.
                axis->labelFormat.flags = static_cast<std::uint16_t>((axis->labelFormat.flags & ~0xEu) | (code << 1));
            }
        } else if (verb == "axis" && what == "betweenticks") {
            std::string on;
            words >> on;
            if (axis == nullptr || (on != "true" && on != "false")) fail("expected: axis betweenticks true|false after an axis");
            else axis->labelsBetweenTicks = on == "true";
        } else if (verb == "set") {
            std::string name, value;
            words >> name;
            // Blanks at the end of the line stay in the value, and a number followed by one is
            // parsed as a string.
            std::getline(words >> std::ws, value);
            LvElement* target = what == "chart" ? static_cast<LvElement*>(chart)
                                : what == "axis" ? static_cast<LvElement*>(axis)
                                : what == "series" ? static_cast<LvElement*>(series)
                                : what == "point" ? static_cast<LvElement*>(point)
                                                  : nullptr;
            if (target == nullptr || name.empty()) {
                fail("expected: set chart|axis|series|point <property> <value> (after making it)");
                break;
            }
            // Setting Location turns off the default size as well as the default position. Without
            // it, a Width or Height from the file is overwritten below.
            if (what == "chart" && name == "Location") placed = true;
            if (!target->SetPropertyEx(&context, Wide(name), -1, ParseValue(value))) fail("refused: " + name + " " + value);
        } else {
            fail("unknown line '" + verb + " " + what + "'");
        }
    }
    if (chart != nullptr && !placed) {
        LvFieldVariant at;
        // Half of each side in inches, y negative: 640 by 480 gives (3.33, -2.5).
        at.SetPoint(LvWPoint{width / 192.0, -height / 192.0});
        chart->SetPropertyEx(&context, u"Location", -1, at);
        // A turned cube reaches past the rectangle its unit sizes fill, and nearer corners grow
        // with the perspective: 3-D plots get a smaller rectangle.
        const double share = chart->GetType() == ELEM_XYZCOL_CHART_3D ? 0.5 : chart->GetType() == ELEM_PIE_CHART_3D ? 0.75 : 0.9;
        LvFieldVariant w, h;
        // For 640 by 480, a 2-D pie gets 6 by 4.5 inches and a column chart 3.33 by 2.5.
        w.SetFloat(width / 96.0 * share);
        h.SetFloat(height / 96.0 * share);
        chart->SetPropertyEx(&context, u"Width", -1, w);
        chart->SetPropertyEx(&context, u"Height", -1, h);
    }
    // Must follow every SetPropertyEx, the defaults included, and come before the reports are
    // read, as it may use the same context.
    for (LvElement* e : held) e->OnPropertiesComplete(&context);
    for (const CStringW& report : context.Reports()) result.reports.push_back(Narrow(report));
    if (ok && chart != nullptr) {
        chart->PerformDraw(dc);
        result.drawn = true;
    } else if (ok) {
        // Reached when the file holds only blank lines and comments; an empty file gives "0: no
        // chart".
        fail("no chart");
    }
    // Children go before their parents, then the canvas they were made with, and last the device
    // context under it.
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->Release();
    delete canvas;
    if (dc != nullptr) ReleaseDC(window, dc);
    return result;
}
