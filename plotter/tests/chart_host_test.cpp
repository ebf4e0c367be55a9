// The chart host on its command line, read back from the SVG it writes (each text's place and the
// width its run takes) and its PNG: axis labels wrapped to their slots and justified, series names
// holding a TAB, and every example and a table of extreme data drawn with no text running into
// another or out of the picture.
#include "platform/testing/machine_folder.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A text's box on the picture: x is its left edge, for a right-to-left run too.
struct Text {
    int x, y, width, height;
    std::string text;
    bool turned = false;  // drawn rotated: its box is not the one given here
};

struct Pt {
    long x, y;
};
struct Box {
    long left, top, right, bottom;
};

// A filled polygon on the picture: a slice, a face of a column or a slice's solid, a legend's frame
// or swatch.
struct Shape {
    std::vector<Pt> points;
    std::string fill, stroke;  // "#rrggbb"; stroke empty without an outline
    // The legend's frame: white, outlined in grey.
    bool IsLegendFrame() const { return fill == "#ffffff" && stroke == "#808080" && points.size() >= 4; }
    Box Bounds() const {
        Box r{points.front().x, points.front().y, points.front().x, points.front().y};
        for (const Pt& p : points) r = Box{std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
        return r;
    }
    // Even-odd rule, as the picture fills it.
    bool Contains(double x, double y) const {
        bool in = false;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Pt &a = points[i], &b = points[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / static_cast<double>(b.y - a.y) + a.x) in = !in;
        }
        return in;
    }
    double Area() const {
        double twice = 0;
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
            twice += static_cast<double>(points[j].x) * points[i].y - static_cast<double>(points[i].x) * points[j].y;
        return std::fabs(twice) / 2;
    }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Text> texts;
    std::vector<Shape> shapes;
    std::string output;  // what the host wrote on standard output and error
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Draws data with chart_host: the picture's size and texts from its SVG, empty when it failed.
Picture Draw(const std::filesystem::path& folder, const std::string& data, const std::string& name) {
    const auto file = folder / (name + ".txt"), svg = folder / (name + ".svg"), png = folder / (name + ".png"),
               log = folder / (name + ".log");
    std::ofstream(file) << data;
    const std::string command = "timeout 120 '" CHART_HOST_PROGRAM "' '" + file.string() + "' '" + svg.string() + "' '" +
                                png.string() + "' >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    Picture out;
    out.output = ReadFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << out.output;
    if (!std::filesystem::exists(png)) return out;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    const std::string content = ReadFile(svg);
    static const std::regex size(R"re(<svg[^>]* width="(\d+)" height="(\d+)")re");
    static const std::regex text(R"re(<text x="(-?\d+)" y="(-?\d+)"[^>]*font-size="(\d+)"[^>]*data-width="(\d+)"([^>]*)>([^<]*)</text>)re");
    std::smatch m;
    if (std::regex_search(content, m, size)) out.width = std::stoi(m[1]), out.height = std::stoi(m[2]);
    static const std::regex polygon(R"re(<polygon points="([^"]*)" fill="(#[0-9a-f]{6})"( stroke="(#[0-9a-f]{6})")?)re");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), polygon); it != std::sregex_iterator(); ++it) {
        Shape shape{{}, (*it)[2], (*it)[4]};
        std::istringstream points((*it)[1].str());
        long x = 0, y = 0;
        char comma = 0;
        while (points >> x >> comma >> y) shape.points.push_back(Pt{x, y});
        if (!shape.points.empty()) out.shapes.push_back(shape);
    }
    for (auto it = std::sregex_iterator(content.begin(), content.end(), text); it != std::sregex_iterator(); ++it) {
        const int width = std::stoi((*it)[4]);
        // A right-to-left run is anchored at its end.
        const bool rtl = (*it)[5].str().find("direction=\"rtl\"") != std::string::npos;
        out.texts.push_back(Text{std::stoi((*it)[1]) - (rtl ? width : 0), std::stoi((*it)[2]), width, std::stoi((*it)[3]), (*it)[6],
                                 (*it)[5].str().find("transform=") != std::string::npos});
    }
    return out;
}

std::vector<Text> DrawChart(const std::filesystem::path& folder, const std::string& data, const std::string& name) {
    return Draw(folder, data, name).texts;
}

bool Overlap(const Text& a, const Text& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

const char* const kWords[] = {"first", "second", "half", "of", "the", "year,", "all", "stores"};

// The lines of the axis labels, by label (its left edge), in order down the page.
std::map<int, std::vector<Text>> AxisLabelLines(const std::vector<Text>& texts) {
    std::map<int, std::vector<Text>> labels;
    for (const Text& t : texts) {
        std::istringstream words(t.text);
        std::string first;
        words >> first;
        if (std::find(std::begin(kWords), std::end(kWords), first) != std::end(kWords)) labels[t.x].push_back(t);
    }
    for (auto& [x, lines] : labels) std::sort(lines.begin(), lines.end(), [](const Text& a, const Text& b) { return a.y < b.y; });
    return labels;
}

TEST(ChartHost, WrappedAxisLabelsAreJustifiedAndSeriesNamesKeepTheirTabStops) {
    vyktest::FreshMachineFolder machine;
    const std::string data = ReadFile(std::filesystem::path(PLOTTER_TOOLS) / "labels.txt");
    ASSERT_NE(data.find("axis align justified"), std::string::npos);
    const std::vector<Text> texts = DrawChart(machine.Path(), data, "justified");
    ASSERT_FALSE(texts.empty());

    const auto labels = AxisLabelLines(texts);
    ASSERT_EQ(labels.size(), 2u) << "one label per half year";
    for (const auto& [left, lines] : labels) {
        SCOPED_TRACE(lines.front().text);
        ASSERT_GE(lines.size(), 3u) << "wrapped to the slot";
        // A line of one word has no blank to widen; every other line but the last reaches the edge.
        int edge = 0;
        for (const Text& line : lines) edge = std::max(edge, line.x + line.width);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(lines[i].x, left);
            if (lines[i].text.find(' ') != std::string::npos) {
                EXPECT_EQ(lines[i].x + lines[i].width, edge) << lines[i].text;
            }
        }
        EXPECT_LT(lines.back().x + lines.back().width, edge) << "the last line stays ragged";
    }
    // Wrapped to their slots, the labels run into no other text.
    for (const auto& [x, lines] : labels)
        for (const Text& line : lines)
            for (const Text& other : texts)
                EXPECT_TRUE(other.x == x || !Overlap(line, other)) << line.text << " / " << other.text;

    // "North\t2025": the year stands at the first stop, eight characters on; the TAB is not drawn.
    int seriesNames = 0;
    for (const Text& name : texts) {
        if (name.text != "North" && name.text != "South") continue;
        ++seriesNames;
        const int cell = name.width / 5;
        const auto year = std::find_if(texts.begin(), texts.end(), [&](const Text& t) { return t.text == "2025" && t.y == name.y; });
        ASSERT_NE(year, texts.end()) << name.text;
        EXPECT_EQ(year->x - name.x, 8 * cell) << name.text;
    }
    EXPECT_EQ(seriesNames, 2);
    for (const Text& t : texts) EXPECT_EQ(t.text.find('\t'), std::string::npos) << t.text;

    // Left-aligned, the same lines are ragged: the check above tells the two apart.
    std::string left = data;
    left.replace(left.find("axis align justified"), std::string("axis align justified").size(), "axis align left");
    bool ragged = false;
    for (const auto& [x, lines] : AxisLabelLines(DrawChart(machine.Path(), left, "left")))
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            ragged = ragged || lines[i].width != lines.front().width;
    EXPECT_TRUE(ragged);
}

// A column chart of three axes over the series given as lines, with its legend.
std::string Columns(const std::string& series, const std::string& size = "640 480") {
    return "new chart column3d " + size + "\nset chart ShowLegend true\nnew axis 204\naxis kind 2\nnew axis 205\naxis kind 2\n"
           "new axis 203\n" +
           series;
}

// Points named P1, P2, ... with these values (as the data file writes them), labelled "label 1", ...
// when a label is given.
std::string Slices(const std::vector<std::string>& values, const std::string& label = "") {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += "new point P" + std::to_string(i + 1) + " " + values[i] + "\n";
        if (!label.empty()) out += "set point Label \"" + label + " " + std::to_string(i + 1) + "\"\n";
    }
    return out;
}

// A series of columns under its name.
std::string Points(const std::string& name, const std::vector<std::string>& values, const std::string& label = "") {
    return "new series " + name + "\nset series Label " + name + "\n" + Slices(values, label);
}

// A pie of one series with a title above or below.
std::string Pie(const std::string& kind, const std::string& location, const std::string& points, const std::string& chart = "") {
    return "new chart " + kind + " 640 480\n" + chart + "new series Sales\nset series Title Sales 2025\nset series TitleLocation " +
           location + "\nset series TitleFont.Size 14\n" + points;
}

std::vector<std::string> Counting(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::to_string(1 + i * 7 % 17));
    return out;
}

// What a case's data ask for of the legend and the slices: the names the legend lists (a series'
// label or name for columns, a slice's label for pies, once each) and the labels drawn inside
// their slices. Names holding a TAB are left out: they are drawn as two runs.
struct Asked {
    std::vector<std::string> legend;
    std::vector<std::string> inside;
};

Asked AskedOf(const std::string& data) {
    Asked asked;
    const bool legend = data.find("set chart ShowLegend true") != std::string::npos;
    const bool pie = data.find("new chart pie") != std::string::npos;
    std::vector<std::string> names;  // the legend's, in the order made; the last is the current one
    std::istringstream lines(data);
    auto unquote = [](std::string v) { return v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v; };
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string verb, what, name;
        words >> verb >> what;
        std::getline(words >> std::ws, name);
        if (pie && verb == "new" && what == "point") names.push_back(name.substr(0, name.find(' ')));
        else if (!pie && verb == "new" && what == "series") names.push_back(name);
        else if (!names.empty() && verb == "set" && what == (pie ? "point" : "series") && name.rfind("Label ", 0) == 0)
            names.back() = unquote(name.substr(6));
        else if (pie && !names.empty() && line == "set point LabelType Internal")
            asked.inside.push_back(names.back());
    }
    // Nested rings' labels stand at their ring's rim, on the ring round it.
    if (data.find("set chart MultiSeries NestPies") != std::string::npos) asked.inside.insert(asked.inside.end(), names.begin(), names.end());
    if (legend)
        for (const std::string& n : names)
            if (n.find('\\') == std::string::npos && std::find(asked.legend.begin(), asked.legend.end(), n) == asked.legend.end())
                asked.legend.push_back(n);
    return asked;
}

std::string WithoutBlanks(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; }), s.end());
    return s;
}

bool Inside(const Text& t, const Box& b) { return t.x >= b.left && t.y >= b.top && t.x + t.width <= b.right && t.y + t.height <= b.bottom; }

bool Crosses(const Text& t, const Box& b) {
    return t.x < b.right && b.left < t.x + t.width && t.y < b.bottom && b.top < t.y + t.height;
}

// Every example and a table of extreme data: no text runs into another, out of the picture, over
// the chart (a slice or column; a label asked to stand inside its slice excepted) or across the
// legend's frame; and the legend lists every name it is asked for, or counts those it leaves out
// in its last row ("and 3 more"), never dropping one without a word.
TEST(ChartHost, NoTextRunsIntoAnotherOrOutOfThePicture) {
    vyktest::FreshMachineFolder machine;
    struct Case {
        std::string name, data;
        // Texts the picture must hold outside the legend (a title, an axis's label), each as often
        // as it is listed.
        std::vector<std::string> shown;
    };
    std::vector<Case> cases;
    // Every example beside the host, with the titles it sets.
    for (const auto& entry : std::filesystem::directory_iterator(PLOTTER_TOOLS)) {
        if (entry.path().extension() != ".txt") continue;
        Case c{"example " + entry.path().stem().string(), ReadFile(entry.path()), {}};
        std::istringstream lines(c.data);
        for (std::string line; std::getline(lines, line);) {
            std::string value = line.size() > 17 ? line.substr(17) : "";
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            if (line.rfind("set series Title ", 0) == 0) c.shown.push_back(value);
        }
        cases.push_back(c);
    }
    ASSERT_GE(cases.size(), 9u);
    const std::string hebrew = "מכירות ברבעון השני של השנה בכל החנויות";
    const std::string north = "צפון והגליל העליון", south = "דרום והנגב המערבי";
    const std::vector<Case> extreme = {
        {"columns, huge", Columns(Points("Big", {"1e15", "3e14"}) + Points("Small", {"2e13", "1e12"})), {}},
        {"columns, tiny", Columns(Points("Tiny", {"1e-9", "3e-9", "2e-12"})), {}},
        {"columns, negative", Columns(Points("Loss", {"-40", "25", "-5"})), {}},
        {"columns, all negative", Columns(Points("Loss", {"-4e6", "-2.5e6"})), {}},
        {"columns, an empty series", Columns(Points("Full", {"3", "8"}) + Points("Empty", {})), {}},
        {"columns, one value", Columns(Points("One", {"7"})), {}},
        {"columns, a hundred values", Columns(Points("Many", Counting(100))), {"P1"}},
        {"columns, long Hebrew labels", Columns(Points(north, {"30", "45"}, hebrew) + Points(south, {"12", "50"})), {}},
        {"pie, huge", Pie("pie2d", "Above", Slices({"1e15", "3e14", "2e15"})), {"Sales 2025"}},
        {"pie, tiny, title below", Pie("pie2d", "Below", Slices({"1e-9", "3e-9", "1e-12"})), {"Sales 2025"}},
        {"pie, a negative slice", Pie("pie2d", "Above", Slices({"-40", "25", "20"})), {"Sales 2025"}},
        {"pie, no slices", Pie("pie2d", "Below", ""), {"Sales 2025"}},
        {"pie, one slice, legend", Pie("pie2d", "Below", Slices({"7"}), "set chart ShowLegend true\n"), {"Sales 2025"}},
        {"pie, a hundred slices", Pie("pie2d", "Below", Slices(Counting(100)), "set chart AvoidLabelOverlap true\n"), {"Sales 2025"}},
        {"pie, long Hebrew labels", Pie("pie2d", "Below", Slices({"3", "1", "1"}, hebrew), "set chart ShowLegend true\n"), {"Sales 2025"}},
        {"3-D pie, huge, title below", Pie("pie3d", "Below", Slices({"1e15", "3e14", "2e15"})), {"Sales 2025"}},
        {"3-D pie, tiny", Pie("pie3d", "Above", Slices({"1e-9", "3e-9", "1e-12"})), {"Sales 2025"}},
        {"3-D pie, one slice, legend", Pie("pie3d", "Above", Slices({"7"}), "set chart ShowLegend true\n"), {"Sales 2025"}},
        {"3-D pie, long Hebrew labels", Pie("pie3d", "Below", Slices({"3", "1", "1"}, hebrew)), {"Sales 2025"}},
    };
    cases.insert(cases.end(), extreme.begin(), extreme.end());
    // Legends that do not fit their room at their own font: many series in a small picture, a
    // name longer than the room, and more series than the legend data hold.
    std::string many;
    for (int i = 1; i <= 25; ++i) many += Points("Series-" + std::to_string(i), {std::to_string(3 * i)});
    std::string hundredForty;
    for (int i = 1; i <= 140; ++i) hundredForty += Points("S" + std::to_string(i), {std::to_string(i)});
    const std::vector<Case> crowded = {
        {"legend of 25 series in 480x240", Columns(many, "480 240"), {}},
        {"legend of 25 series beside a chart at the top",
         Columns("set chart Location 2.5,-0.6\nset chart Width 2.5\nset chart Height 1\n" + many, "480 240"), {}},
        {"legend of a long series name",
         Columns(Points("Long", {"30", "80"}) + "set series Label \"Sales of the northern region in the second half of the year\"\n" +
                 Points("South", {"20", "40"})),
         {}},
        {"legend of 140 series", Columns(hundredForty), {}},
        {"legend of a negative slice", Pie("pie2d", "Below", Slices({"-40", "25", "20"}), "set chart ShowLegend true\n"), {"Sales 2025"}},
        {"a long label beside a legend",
         Pie("pie2d", "Above", Slices({"40", "25"}) + "set point Label \"" + hebrew + " " + north + "\"\n",
             "set chart ShowLegend true\n"),
         {"Sales 2025"}},
    };
    cases.insert(cases.end(), crowded.begin(), crowded.end());

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Draw(machine.Path(), c.data, "case" + std::to_string(n++));
        EXPECT_EQ(picture.output.find("Sanitizer"), std::string::npos) << picture.output;
        EXPECT_EQ(picture.output.find("runtime error"), std::string::npos) << picture.output;
        ASSERT_GT(picture.width, 0);
        ASSERT_FALSE(picture.texts.empty());
        for (const std::string& shown : c.shown)
            EXPECT_GE(std::count_if(picture.texts.begin(), picture.texts.end(), [&](const Text& t) { return t.text == shown; }),
                      std::count(c.shown.begin(), c.shown.end(), shown))
                << "not drawn: " << shown;
        const Asked asked = AskedOf(c.data);
        std::vector<Box> frames;
        for (const Shape& shape : picture.shapes)
            if (shape.IsLegendFrame()) frames.push_back(shape.Bounds());
        ASSERT_EQ(frames.size(), asked.legend.empty() ? 0u : 1u) << "one legend frame when asked for";

        // The legend: its texts in the order drawn, against the names asked for.
        if (!frames.empty()) {
            std::string listed;
            int more = 0;
            static const std::regex counted(R"(and (\d+) more)");
            for (const Text& t : picture.texts) {
                if (!Inside(t, frames[0])) continue;
                std::smatch m;
                if (std::regex_match(t.text, m, counted)) more += std::stoi(m[1]);
                else listed += WithoutBlanks(t.text);
            }
            int missing = 0;
            std::size_t at = 0;
            for (const std::string& name : asked.legend) {
                // A long name may be cut with an ellipsis: its start stands for it.
                const std::string whole = WithoutBlanks(name), start = whole.substr(0, 12);
                std::size_t found = listed.find(whole, at);
                if (found == std::string::npos && whole.size() > 24) found = listed.find(start, at);
                if (found == std::string::npos) ++missing;
                else at = found + start.size();
            }
            EXPECT_EQ(missing, more) << "names left out of the legend without a word; listed: " << listed;
            // Nothing of the chart lies under the legend: its swatches are the only shapes inside.
            const Box& f = frames[0];
            int under = 0;
            for (const Shape& shape : picture.shapes) {
                const Box b = shape.Bounds();
                if (shape.IsLegendFrame() || (b.left >= f.left && b.top >= f.top && b.right <= f.right && b.bottom <= f.bottom)) continue;
                const bool corner = shape.Contains(f.left + 1, f.top + 1) || shape.Contains(f.right - 1, f.top + 1) ||
                                    shape.Contains(f.left + 1, f.bottom - 1) || shape.Contains(f.right - 1, f.bottom - 1);
                const bool point = std::any_of(shape.points.begin(), shape.points.end(), [&](const Pt& p) {
                    return p.x > f.left && p.x < f.right && p.y > f.top && p.y < f.bottom;
                });
                if (corner || point) ++under;
            }
            EXPECT_EQ(under, 0) << "shapes of the chart under the legend";
        }

        // Counted, with the first few named: a crowded axis runs dozens of labels together.
        const std::vector<Text>& texts = picture.texts;
        std::vector<std::string> outside, overlapping, overChart, acrossFrame;
        auto describe = [](const Text& t) {
            return t.text + " at " + std::to_string(t.x) + "," + std::to_string(t.y) + " size " + std::to_string(t.width) + "x" +
                   std::to_string(t.height);
        };
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Text& t = texts[i];
            EXPECT_FALSE(t.turned) << t.text;
            if (t.x < 0 || t.y < 0 || t.x + t.width > picture.width || t.y + t.height > picture.height) outside.push_back(describe(t));
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (Overlap(t, texts[j])) overlapping.push_back(describe(t) + " / " + describe(texts[j]));
            const bool inLegend = std::any_of(frames.begin(), frames.end(), [&](const Box& f) { return Inside(t, f); });
            if (!inLegend && std::any_of(frames.begin(), frames.end(), [&](const Box& f) { return Crosses(t, f); }))
                acrossFrame.push_back(describe(t));
            if (inLegend || std::find(asked.inside.begin(), asked.inside.end(), t.text) != asked.inside.end()) continue;
            // A few points inside the text's box, clear of the blank a text's cell keeps round it.
            bool covered = false;
            for (double fx : {0.2, 0.5, 0.8})
                for (double fy : {0.35, 0.65})
                    for (const Shape& shape : picture.shapes)
                        if (!shape.IsLegendFrame() && shape.Contains(t.x + fx * t.width, t.y + fy * t.height)) covered = true;
            if (covered) overChart.push_back(describe(t));
        }
        auto first = [](const std::vector<std::string>& list) {
            std::string out;
            for (std::size_t i = 0; i < list.size() && i < 5; ++i) out += "\n  " + list[i];
            return out;
        };
        EXPECT_TRUE(outside.empty()) << outside.size() << " outside the picture:" << first(outside);
        EXPECT_TRUE(overlapping.empty()) << overlapping.size() << " overlapping:" << first(overlapping);
        EXPECT_TRUE(overChart.empty()) << overChart.size() << " over the chart:" << first(overChart);
        EXPECT_TRUE(acrossFrame.empty()) << acrossFrame.size() << " across the legend's frame:" << first(acrossFrame);
    }
}

// Slices of values near the largest double, whose sum a double cannot hold, of the smallest ones,
// and beside values far smaller: each slice still takes its share of the pie, every label stands
// on its slice's side of the centre, and the drawing stays small and ends. Summed as they came,
// such values once gave no slice at all (labels in the corner), half a pie to a slice of 1, an
// abort, or a 3-D pie that took all memory.
TEST(ChartHost, HostileValuesGiveEachSliceItsShare) {
    vyktest::FreshMachineFolder machine;
    const std::string largest = "1.7976931348623157e308";
    struct Case {
        std::string name;
        std::vector<std::string> values;
        std::vector<double> shares;  // of the whole pie, as the values say
    };
    const Case cases[] = {
        {"two near the largest and 1", {"1e308", "1e308", "1"}, {0.5, 0.5, 0}},
        {"three whose sum passes the largest", {"8e307", "8e307", "8e307"}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {"the largest beside 1", {"1e308", "1"}, {1, 0}},
        {"the largest twice", {largest, largest}, {0.5, 0.5}},
        {"the largest, then a quarter of it", {largest, "4.4942328371557893e307"}, {0.8, 0.2}},
        {"the smallest twice", {"5e-324", "5e-324"}, {0.5, 0.5}},
        {"the largest beside the smallest", {largest, "5e-324"}, {1, 0}},
        {"a negative beside the largest", {"-" + largest, largest, largest}, {0, 0.5, 0.5}},
    };
    const char* const colours[] = {"#d83030", "#30a030", "#3060d8"};
    const std::string kinds[] = {"pie2d", "pie3d", "donut"};
    int n = 0;
    for (const Case& c : cases) {
        for (const std::string& kind : kinds) {
            SCOPED_TRACE(c.name + ", " + kind);
            std::string data = "new chart " + std::string(kind == "pie2d" ? "pie2d" : "pie3d") + " 480 360\n";
            if (kind == "donut") data += "set chart DonutHole true\n";
            // Unlit, a 3-D slice's faces keep its own colour.
            if (kind != "pie2d") data += "set chart LightSource false\n";
            data += "new series S\n";
            for (std::size_t i = 0; i < c.values.size(); ++i)
                data += "new point L" + std::to_string(i + 1) + " " + c.values[i] + "\nset point FillStyle.Color " + colours[i] + "\n";
            const Picture picture = Draw(machine.Path(), data, "hostile" + std::to_string(n++));
            EXPECT_EQ(picture.output.find("Sanitizer"), std::string::npos) << picture.output;
            EXPECT_EQ(picture.output.find("runtime error"), std::string::npos) << picture.output;
            ASSERT_GT(picture.width, 0);
            // A slice's solid is a few dozen faces; a pie of three is not thousands.
            EXPECT_LT(picture.shapes.size(), 1000u);

            std::vector<double> area(c.values.size(), 0);
            Box pie{picture.width, picture.height, 0, 0};
            for (const Shape& shape : picture.shapes) {
                const auto colour = std::find(std::begin(colours), std::end(colours), shape.fill);
                if (colour == std::end(colours)) continue;
                const Box b = shape.Bounds();
                pie = Box{std::min(pie.left, b.left), std::min(pie.top, b.top), std::max(pie.right, b.right), std::max(pie.bottom, b.bottom)};
                const std::size_t i = static_cast<std::size_t>(colour - std::begin(colours));
                if (i < area.size()) area[i] += shape.Area();
            }
            ASSERT_LT(pie.left, pie.right) << "no slice drawn";
            EXPECT_TRUE(pie.left >= 0 && pie.top >= 0 && pie.right <= picture.width && pie.bottom <= picture.height);
            double whole = 0;
            for (double a : area) whole += a;
            // The flat pie's wedges are its shares; a solid's faces only say which slices show.
            for (std::size_t i = 0; i < area.size(); ++i) {
                if (kind == "pie2d") {
                    EXPECT_NEAR(area[i] / whole, c.shares[i], 0.01) << "slice " << i + 1;
                } else if (c.shares[i] >= 0.2) {
                    EXPECT_GT(area[i] / whole, c.shares[i] / 2) << "slice " << i + 1;
                }
            }
            // Clockwise from the top: a label stands on the side of the middle of its slice.
            const double cx = (pie.left + pie.right) / 2.0, cy = (pie.top + pie.bottom) / 2.0;
            double start = 0;
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                const double middle = (start + c.shares[i] / 2) * 2 * 3.141592653589793;
                start += c.shares[i];
                const std::string label = "L" + std::to_string(i + 1);
                const auto text = std::find_if(picture.texts.begin(), picture.texts.end(), [&](const Text& t) { return t.text == label; });
                if (c.shares[i] == 0) continue;  // a slice without a share need not show its label
                ASSERT_NE(text, picture.texts.end()) << label;
                EXPECT_TRUE(text->x >= 0 && text->y >= 0 && text->x + text->width <= picture.width && text->y + text->height <= picture.height)
                    << label << " at " << text->x << "," << text->y;
                const double tx = text->x + text->width / 2.0, ty = text->y + text->height / 2.0;
                if (std::fabs(std::sin(middle)) > 0.5) {
                    EXPECT_EQ(tx > cx, std::sin(middle) > 0) << label << " on the wrong side";
                }
                if (std::fabs(std::cos(middle)) > 0.5) {
                    EXPECT_EQ(ty < cy, std::cos(middle) > 0) << label << " on the wrong side";
                }
            }
        }
    }
}

// The value axis of columns near the largest double says what they are: its labels reach their
// values (they once stopped at 1E+306 for columns of 1e308), and no label passes the largest double.
TEST(ChartHost, ValueAxisLabelsReachTheLargestValues) {
    vyktest::FreshMachineFolder machine;
    const std::vector<std::vector<std::string>> cases = {
        {"1e308", "-1e308"},
        {"1.7976931348623157e308", "-1.7976931348623157e308"},
        {"1e308", "1"},
        {"-1.5e308", "-1"},
        {"1.7976931348623157e308", "5e-324"},
    };
    int n = 0;
    for (const auto& values : cases) {
        SCOPED_TRACE(values[0] + ", " + values[1]);
        const Picture picture = Draw(machine.Path(), Columns(Points("S", values)), "axis" + std::to_string(n++));
        EXPECT_EQ(picture.output.find("runtime error"), std::string::npos) << picture.output;
        double lowest = 0, highest = 0, low = 0, high = 0;
        for (const std::string& v : values) {
            low = std::min(low, std::strtod(v.c_str(), nullptr));
            high = std::max(high, std::strtod(v.c_str(), nullptr));
        }
        int numbers = 0;
        for (const Text& t : picture.texts) {
            char* end = nullptr;
            const double v = std::strtod(t.text.c_str(), &end);
            if (t.text.empty() || *end != '\0') continue;
            ++numbers;
            EXPECT_TRUE(std::isfinite(v)) << t.text;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        ASSERT_GT(numbers, 1);
        // Crowded labels thin out, so the last one written may stand a tick short of the end.
        EXPECT_GE(highest, 0.75 * high);
        EXPECT_LE(lowest, 0.75 * low);
    }
}

} // namespace
