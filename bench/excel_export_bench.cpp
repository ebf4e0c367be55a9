// A 100,000-row, 8-column Excel export with subtotals (by city, sums of the amount) through the
// unattended export runner, the Excel export object and the spreadsheet stand-in, beside
// libxlsxwriter writing the same cells, subtotal formulas with their values and outline directly.
//
// Run by hand in a release build: bench/excel_export_bench [--benchmark_repetitions=N]. The program
// makes its own machine folder under the temporary folder and registers the three servers there.
// Each case reports the saved workbook's size ("bytes") and the peak resident memory one run adds
// ("peak_bytes"), measured in a child process before the timed runs.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "bench/excel_bench_data.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"

namespace {

using vykbench::kColumns;
constexpr int kCity = 4, kAmount = 7;  // 1-based: the grouping and the totalled column
std::filesystem::path gFolder, gResult;

// A path as the export command line carries it: with backslashes, as "/" starts a switch.
std::string LinePath(const std::filesystem::path& p) {
    std::string s = p.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// The line a data-only Excel report with subtotals hands over: sheet R1 at A1, saved, not shown,
// the customer column as text, grouping kind 1 by the city with sums of the amount.
void ExportThroughTheRunner(const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::remove(target, ec);
    vyk::com::Object runner = vyk::com::CreateObject("VykSIexe.VykExeRun");
    const std::string line = "/+1/d" + LinePath(gResult) + "/a" + LinePath(target) + "/b R1 /c A1 /G true/m " +
                             std::to_string(kColumns) + " /r " + std::to_string(vykbench::kRows) + "/e2/IT/F 0/j1,0,0,-1,0," +
                             std::to_string(kCity - 1) + "," + std::to_string(kAmount - 1) + ",-1";
    runner.Let("CommandLine", line);
    if (!::CBool(runner.Call("VykExe"))) {
        std::fprintf(stderr, "export failed: %s\n", ::CStr(runner.Get("ErrorMessage")).c_str());
        std::abort();
    }
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The sheet the export leaves, written cell by cell: the rows sorted by city (stable, without
// regard to case), under each city a total row with its SUBTOTAL formula and value, a grand total,
// and the outline (details level 2, totals level 1).
void WriteDirect(const vykbench::Cells& cells, const std::string& target) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(target.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "R1");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    const size_t rows = cells.isText.size() / kColumns;
    auto at = [&](size_t row, int column) { return row * kColumns + static_cast<size_t>(column - 1); };
    std::vector<size_t> order(rows - 1);
    std::iota(order.begin(), order.end(), size_t{1});
    std::vector<std::string> keys(rows);
    for (size_t r = 1; r < rows; ++r) keys[r] = Upper(cells.texts[at(r, kCity)]);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    lxw_row_t out = 0;
    auto writeRow = [&](size_t r, lxw_format* format) {
        for (int c = 1; c <= kColumns; ++c) {
            const size_t i = at(r, c);
            lxw_format* f = format ? format : (c == 2 ? text : nullptr);
            if (cells.isText[i]) worksheet_write_string(ws, out, static_cast<lxw_col_t>(c - 1), cells.texts[i].c_str(), f);
            else worksheet_write_number(ws, out, static_cast<lxw_col_t>(c - 1), cells.numbers[i], f);
        }
        ++out;
    };
    auto total = [&](const std::string& label, lxw_row_t first, lxw_row_t last, double value, uint8_t level) {
        lxw_row_col_options o{};
        o.level = level;
        worksheet_set_row_opt(ws, out, LXW_DEF_ROW_HEIGHT, nullptr, &o);
        worksheet_write_string(ws, out, kCity - 1, label.c_str(), bold);
        const std::string formula = "=SUBTOTAL(9,G" + std::to_string(first + 1) + ":G" + std::to_string(last + 1) + ")";
        worksheet_write_formula_num(ws, out, kAmount - 1, formula.c_str(), bold, value);
        ++out;
    };
    writeRow(0, bold);
    double grand = 0;
    for (size_t i = 0; i < order.size();) {
        const lxw_row_t first = out;
        double sum = 0;
        size_t j = i;
        for (; j < order.size() && keys[order[j]] == keys[order[i]]; ++j) {
            lxw_row_col_options o{};
            o.level = 2;
            worksheet_set_row_opt(ws, out, LXW_DEF_ROW_HEIGHT, nullptr, &o);
            sum += cells.numbers[at(order[j], kAmount)];
            writeRow(order[j], nullptr);
        }
        total(cells.texts[at(order[i], kCity)] + " Total", first, out - 1, sum, 1);
        grand += sum;
        i = j;
    }
    total("Grand Total", 1, out - 1, grand, 0);
    if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
}

double gPeakRunner = -1, gPeakDirect = -1;

void MeasurePeaks() {
    const std::filesystem::path scratch = gFolder / "peak.xls";
    gPeakRunner = vykbench::PeakOfOneRun([] {}, [&] { ExportThroughTheRunner(scratch); });
    vykbench::Cells cells;
    gPeakDirect = vykbench::PeakOfOneRun([&] { cells = vykbench::ReadCells(gResult); }, [&] { WriteDirect(cells, scratch.string()); });
}

void ExportRunnerWithSubtotals(benchmark::State& state) {
    const std::filesystem::path target = gFolder / "runner.xls";
    for (auto _ : state) ExportThroughTheRunner(target);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["peak_bytes"] = gPeakRunner;
}

void LibxlsxwriterWithSubtotals(benchmark::State& state) {
    const vykbench::Cells cells = vykbench::ReadCells(gResult);
    const std::string target = (gFolder / "direct.xlsx").string();
    for (auto _ : state) WriteDirect(cells, target);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["peak_bytes"] = gPeakDirect;
}

} // namespace

BENCHMARK(ExportRunnerWithSubtotals)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(LibxlsxwriterWithSubtotals)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    gFolder = vykbench::PrepareFolder({EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY}, gResult);
    MeasurePeaks();
    return vykbench::RunAndRemove(argc, argv, gFolder);
}
