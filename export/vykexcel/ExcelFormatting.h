// The chart options text of an Excel export and the formatting steps it selects. Each step works
// on the component's application with the target sheet active; an automation error is raised to
// the dispatch, which reports it with the step's text.
#pragma once

#include <cstdint>
#include <string>

namespace vykexcel {

struct ExcelChartOptions {
    std::int16_t kind = 0, first = 0, second = 0, third = 0, function = 0;
    std::string label;
    bool chart = false;
    std::int16_t gallery = 0, format = 1;
};

// Raises a type mismatch when a position is no number.
ExcelChartOptions ParseChartOptions(const std::string& charting);

bool ApplyExcelSubtotalOutline(int K1, int K2, const std::string& sheet, long H, long C, long R, long W, int A);
bool SortAndBreakExcelReport(int K1, int K2, int V, const std::string& sheet, long H, long C, long R, long W, int F,
                             const std::string& T);
void CreatePivotTable(long H, long C, long rows, long columns, const std::string& heading1, const std::string& heading2,
                      const std::string& heading3, int function, const std::string& label, const std::string& sheet);
void CreateExcelChart(const ExcelChartOptions& spec, long H, long C, long rows, long columns, const std::string& heading1,
                      const std::string& heading2, const std::string& heading3, const std::string& sheet);

} // namespace vykexcel
