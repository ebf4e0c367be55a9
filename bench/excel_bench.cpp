// A 100,000-row, 8-column result file imported by the spreadsheet stand-in's OpenText and saved by
// SaveAs, beside libxlsxwriter writing the same cells straight to a workbook.
//
// Run by hand in a release build: bench/excel_bench [--benchmark_repetitions=N]. The program makes
// its own machine folder under the temporary folder and registers the stand-in there. Each case
// reports the saved workbook's size ("bytes"), the imported result file's ("result_bytes") and the
// peak resident memory one run of it adds ("peak_bytes"), measured before the timed runs in a
// child process of its own, so that memory another case freed (which stays resident) does not
// hide it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "bench/excel_bench_data.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"

namespace {

using vykbench::Cells;
using vykbench::kColumns;
using vykbench::PeakOfOneRun;
std::filesystem::path gFolder;
std::filesystem::path gResult;

// The export's import: the result file parsed by OpenText (the customer column as text), the
// workbook saved as an Open XML workbook and closed.
void ImportAndSave(vyk::com::Object& app, const std::string& target) {
    using vyk::com::Named;
    using vyk::com::Variant;
    vyk::com::SafeArray info(VT_VARIANT, {{kColumns, 1}, {2, 1}});
    for (LONG i = 1; i <= kColumns; ++i) {
        info.At({i, 1}) = Variant(static_cast<std::int32_t>(i));
        info.At({i, 2}) = Variant(static_cast<std::int32_t>(i == 2 ? 2 : 1));
    }
    vyk::com::Object books = vyk::com::Object::FromVariant(app.Get("Workbooks"));
    books.Call("OpenText", Named("FileName", gResult.string()), Named("Origin", 2), Named("StartRow", 1), Named("DataType", 1),
               Named("TextQualifier", 1), Named("Comma", true), Named("Other", false),
               Named("FieldInfo", Variant(std::move(info))));
    vyk::com::Object book = vyk::com::Object::FromVariant(app.Get("ActiveWorkbook"));
    book.Call("SaveAs", Named("FileName", target));
    book.Call("Close", false);
}

vyk::com::Object StartApplication() {
    vyk::com::Object app = vyk::com::CreateObject("Excel.Application");
    app.Let("DisplayAlerts", false);
    return app;
}

// libxlsxwriter given the cells one by one; constantMemory writes each row out as the next one
// starts (texts inline) instead of keeping the sheet until the workbook closes.
void WriteDirect(const Cells& cells, const std::string& target, bool constantMemory) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(target.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "R1");
    for (size_t i = 0; i < cells.isText.size(); ++i) {
        const auto row = static_cast<lxw_row_t>(i / kColumns);
        const auto col = static_cast<lxw_col_t>(i % kColumns);
        if (cells.isText[i]) worksheet_write_string(ws, row, col, cells.texts[i].c_str(), nullptr);
        else worksheet_write_number(ws, row, col, cells.numbers[i], nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
}

double gPeakStandIn = -1, gPeakDirect = -1, gPeakStreaming = -1;

void MeasurePeaks() {
    const std::string scratch = (gFolder / "peak.xlsx").string();
    vyk::com::Object app;
    gPeakStandIn = PeakOfOneRun([&] { app = StartApplication(); }, [&] { ImportAndSave(app, scratch); });
    Cells cells;
    gPeakDirect = PeakOfOneRun([&] { cells = vykbench::ReadCells(gResult); }, [&] { WriteDirect(cells, scratch, false); });
    gPeakStreaming = PeakOfOneRun([&] { cells = vykbench::ReadCells(gResult); }, [&] { WriteDirect(cells, scratch, true); });
}

void OpenTextAndSaveAs(benchmark::State& state) {
    vyk::com::Object app = StartApplication();
    const std::string target = (gFolder / "standin.xlsx").string();
    for (auto _ : state) ImportAndSave(app, target);
    app.Call("Quit");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["result_bytes"] = static_cast<double>(std::filesystem::file_size(gResult));
    state.counters["peak_bytes"] = gPeakStandIn;
}

// Argument 0: libxlsxwriter keeping the sheet until the workbook closes; 1: streaming its rows.
void Libxlsxwriter(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    const Cells cells = vykbench::ReadCells(gResult);
    const std::string target = (gFolder / (streaming ? "streaming.xlsx" : "direct.xlsx")).string();
    for (auto _ : state) WriteDirect(cells, target, streaming);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["peak_bytes"] = streaming ? gPeakStreaming : gPeakDirect;
}

} // namespace

BENCHMARK(OpenTextAndSaveAs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Libxlsxwriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    gFolder = vykbench::PrepareFolder({EXCEL_SERVER_LIBRARY}, gResult);
    MeasurePeaks();
    return vykbench::RunAndRemove(argc, argv, gFolder);
}
