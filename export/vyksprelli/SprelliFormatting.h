// The chart options text of a Sprelli export and its chart steps. The steps work late-bound on the
// component's Sprelli document; each catches its own automation error and answers False with the
// chart text filled in.
#pragma once

#include <cstdint>
#include <string>

namespace vyksprelli {

struct SprelliChartOptions {
    std::int16_t kind = 0, first = 0, second = 0, third = 0;
    std::string label, function;
    bool chart = false;
    std::string chartType;
    std::int16_t horizontal = 0, threeD = 0;
};

// Raises a type mismatch when a position is no number.
SprelliChartOptions ParseSprelliChartOptions(const std::string& charting);

// A chart of result column `column1`'s values (heading included) over column `column2`'s labels,
// pasted in the heading row right of the result. sc, sr: 1-based column and heading row; n the
// rows with the heading; k the result's columns. `error` comes in as the template to fill.
bool CreateSprelliChart(const std::string& sheet, long sc, long sr, long n, int column1, int column2, long k,
                        const std::string& heading1, const std::string& heading2, const SprelliChartOptions& spec,
                        std::string& error);
// A chart of the summary sheet (the current sheet) of nr row keys and nc column keys, pasted in
// row 1 right of its total column.
bool CreateSummaryChart(long nr, long nc, const SprelliChartOptions& spec, const std::string& heading1,
                        const std::string& heading2, const std::string& heading3, std::string& error);

} // namespace vyksprelli
