// The chart host on its command line, read back from the SVG it writes (each text's place and the
// width its run takes) and its PNG: axis labels wrapped to their slots and justified, series names
// holding a TAB, and every example and a table of extreme data drawn with no text running into
// another or out of the picture.
#include "platform/testing/machine_folder.h"

#include <sys/wait.h>

#include <algorithm>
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

struct Picture {
    int width = 0, height = 0;
    std::vector<Text> texts;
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
std::string Columns(const std::string& series) {
    return "new chart column3d 640 480\nset chart ShowLegend true\nnew axis 204\naxis kind 2\nnew axis 205\naxis kind 2\n"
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

TEST(ChartHost, NoTextRunsIntoAnotherOrOutOfThePicture) {
    vyktest::FreshMachineFolder machine;
    struct Case {
        std::string name, data;
        // Texts the picture must hold (a title, the legend's names), each as often as it is listed: a
        // series name stands on its axis and in the legend.
        std::vector<std::string> shown;
    };
    std::vector<Case> cases;
    // Every example beside the host, with the titles and legend names it sets.
    for (const auto& entry : std::filesystem::directory_iterator(PLOTTER_TOOLS)) {
        if (entry.path().extension() != ".txt") continue;
        Case c{"example " + entry.path().stem().string(), ReadFile(entry.path()), {}};
        const bool legend = c.data.find("set chart ShowLegend true") != std::string::npos;
        std::istringstream lines(c.data);
        for (std::string line; std::getline(lines, line);) {
            std::string value = line.size() > 17 ? line.substr(17) : "";
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            if (line.rfind("set series Title ", 0) == 0) c.shown.push_back(value);
            // A name holding a TAB is drawn as two runs.
            if (legend && line.rfind("set series Label ", 0) == 0 && value.find('\\') == std::string::npos) {
                c.shown.push_back(value);
                if (c.data.find("new axis 205") != std::string::npos) c.shown.push_back(value);
            }
        }
        cases.push_back(c);
    }
    ASSERT_GE(cases.size(), 9u);
    const std::string hebrew = "מכירות ברבעון השני של השנה בכל החנויות";
    const std::string north = "צפון והגליל העליון", south = "דרום והנגב המערבי";
    const std::vector<Case> extreme = {
        {"columns, huge", Columns(Points("Big", {"1e15", "3e14"}) + Points("Small", {"2e13", "1e12"})), {"Big", "Big", "Small", "Small"}},
        {"columns, tiny", Columns(Points("Tiny", {"1e-9", "3e-9", "2e-12"})), {"Tiny", "Tiny"}},
        {"columns, negative", Columns(Points("Loss", {"-40", "25", "-5"})), {"Loss", "Loss"}},
        {"columns, all negative", Columns(Points("Loss", {"-4e6", "-2.5e6"})), {"Loss", "Loss"}},
        {"columns, an empty series", Columns(Points("Full", {"3", "8"}) + Points("Empty", {})), {"Full", "Full"}},
        {"columns, one value", Columns(Points("One", {"7"})), {"One", "One"}},
        {"columns, a hundred values", Columns(Points("Many", Counting(100))), {"Many", "Many", "P1"}},
        {"columns, long Hebrew labels", Columns(Points(north, {"30", "45"}, hebrew) + Points(south, {"12", "50"})), {north, north, south, south}},
        {"pie, huge", Pie("pie2d", "Above", Slices({"1e15", "3e14", "2e15"})), {"Sales 2025"}},
        {"pie, tiny, title below", Pie("pie2d", "Below", Slices({"1e-9", "3e-9", "1e-12"})), {"Sales 2025"}},
        {"pie, a negative slice", Pie("pie2d", "Above", Slices({"-40", "25", "20"})), {"Sales 2025"}},
        {"pie, no slices", Pie("pie2d", "Below", ""), {"Sales 2025"}},
        {"pie, one slice, legend", Pie("pie2d", "Below", Slices({"7"}), "set chart ShowLegend true\n"), {"Sales 2025", "P1"}},
        {"pie, a hundred slices", Pie("pie2d", "Below", Slices(Counting(100)), "set chart AvoidLabelOverlap true\n"), {"Sales 2025"}},
        {"pie, long Hebrew labels", Pie("pie2d", "Below", Slices({"3", "1", "1"}, hebrew), "set chart ShowLegend true\n"), {"Sales 2025"}},
        {"3-D pie, huge, title below", Pie("pie3d", "Below", Slices({"1e15", "3e14", "2e15"})), {"Sales 2025"}},
        {"3-D pie, tiny", Pie("pie3d", "Above", Slices({"1e-9", "3e-9", "1e-12"})), {"Sales 2025"}},
        {"3-D pie, one slice, legend", Pie("pie3d", "Above", Slices({"7"}), "set chart ShowLegend true\n"), {"Sales 2025", "P1"}},
        {"3-D pie, long Hebrew labels", Pie("pie3d", "Below", Slices({"3", "1", "1"}, hebrew)), {"Sales 2025"}},
    };
    cases.insert(cases.end(), extreme.begin(), extreme.end());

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
        // Counted, with the first few named: a crowded axis runs dozens of labels together.
        const std::vector<Text>& texts = picture.texts;
        std::vector<std::string> outside, overlapping;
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
        }
        auto first = [](const std::vector<std::string>& list) {
            std::string out;
            for (std::size_t i = 0; i < list.size() && i < 5; ++i) out += "\n  " + list[i];
            return out;
        };
        EXPECT_TRUE(outside.empty()) << outside.size() << " outside the picture:" << first(outside);
        EXPECT_TRUE(overlapping.empty()) << overlapping.size() << " overlapping:" << first(overlapping);
    }
}

} // namespace
