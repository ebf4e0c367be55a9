// The chart host on its command line: a chart whose axis labels wrap to their slots, justified, and
// whose series names hold a TAB, read back from the SVG it writes (each text's place and the width
// its run takes) and its PNG.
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

struct Text {
    int x, y, width, height;
    std::string text;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Draws data with chart_host; the texts of its SVG, empty when it failed.
std::vector<Text> DrawChart(const std::filesystem::path& folder, const std::string& data, const std::string& name) {
    const auto file = folder / (name + ".txt"), svg = folder / (name + ".svg"), png = folder / (name + ".png");
    std::ofstream(file) << data;
    const std::string command = "timeout 120 '" CHART_HOST_PROGRAM "' '" + file.string() + "' '" + svg.string() + "' '" +
                                png.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::vector<Text> out;
    const std::string content = ReadFile(svg);
    static const std::regex text(R"re(<text x="(-?\d+)" y="(-?\d+)"[^>]*font-size="(\d+)"[^>]*data-width="(\d+)"[^>]*>([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), text); it != std::sregex_iterator(); ++it)
        out.push_back(Text{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[4]), std::stoi((*it)[3]), (*it)[5]});
    return out;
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

} // namespace
