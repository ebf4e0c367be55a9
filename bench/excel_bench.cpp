// A 100,000-row, 8-column result file imported by the spreadsheet stand-in's OpenText and saved by
// SaveAs, beside libxlsxwriter writing the same cells straight to a workbook.
//
// Run by hand in a release build: bench/excel_bench [--benchmark_repetitions=N]. The program makes
// its own machine folder under the temporary folder and registers the stand-in there. Each case
// reports the result file's size ("bytes") and the peak resident memory one run of it adds
// ("peak_bytes"), measured before the timed runs in a child process of its own, so that memory
// another case freed (which stays resident) does not hide it.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 8;
std::filesystem::path gFolder;
std::filesystem::path gResult;

// The result file as the query product writes it: a heading line, then per row an order number,
// a customer code with leading zeros (imported as text), a name, a city, a quantity, a price, an
// amount and a date text.
void WriteResult() {
    std::ofstream out(gResult, std::ios::binary);
    out << "Order,Customer,Name,City,Quantity,Price,Amount,Shipped\r\n";
    static const char* const kCities[] = {"Haifa", "Tel Aviv", "Eilat", "Beer Sheva", "Nazareth"};
    for (int i = 1; i <= kRows; ++i) {
        const int qty = i % 97 + 1;
        const double price = (i % 500) / 4.0 + 0.99;
        out << i << ",\"" << std::string(6 - std::to_string(i % 10000).size(), '0') << i % 10000 << "\",\"Customer " << i % 1234
            << "\"," << kCities[i % 5] << "," << qty << "," << price << "," << qty * price << ",2026-" << (i % 12 + 1) << "-"
            << (i % 28 + 1) << "\r\n";
    }
}

long ResidentBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size())) * 1024;
    return 0;
}

// The resident memory that one run of `work` adds at its peak, in a child process, after `setup`.
double PeakOfOneRun(const std::function<void()>& setup, const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setup();
        const long start = ResidentBytes("VmRSS:");
        work();
        const long added = ResidentBytes("VmHWM:") - start;
        if (write(fds[1], &added, sizeof added) != sizeof added) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long added = -1;
    if (child < 0 || read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return static_cast<double>(added);
}

void Prepare() {
    char pattern[] = "/tmp/vyk-excel-bench-XXXXXX";
    gFolder = mkdtemp(pattern);
    setenv("VYK_HOME", gFolder.c_str(), 1);
    gResult = gFolder / "R1.txt";
    WriteResult();
    void* library = dlopen(EXCEL_SERVER_LIBRARY, RTLD_NOW);
    if (!library) std::abort();
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
    if (!registerServer || registerServer() != S_OK) std::abort();
}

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

// The cells of the result file as libxlsxwriter is given them: texts and numbers.
struct Cells {
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<bool> isText;
};

Cells ReadCells() {
    Cells cells;
    std::ifstream in(gResult, std::ios::binary);
    std::string line;
    bool heading = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int column = 0;
        size_t pos = 0;
        while (pos <= line.size()) {
            std::string field;
            if (pos < line.size() && line[pos] == '"') {
                const size_t close = line.find('"', pos + 1);
                field = line.substr(pos + 1, close - pos - 1);
                pos = close + 2;
            } else {
                const size_t comma = std::min(line.find(',', pos), line.size());
                field = line.substr(pos, comma - pos);
                pos = comma + 1;
            }
            ++column;
            char* end = nullptr;
            const double number = std::strtod(field.c_str(), &end);
            const bool text = heading || column == 2 || field.empty() || *end != '\0';
            cells.isText.push_back(text);
            cells.texts.push_back(text ? field : std::string());
            cells.numbers.push_back(text ? 0 : number);
        }
        heading = false;
    }
    return cells;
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
    gPeakDirect = PeakOfOneRun([&] { cells = ReadCells(); }, [&] { WriteDirect(cells, scratch, false); });
    gPeakStreaming = PeakOfOneRun([&] { cells = ReadCells(); }, [&] { WriteDirect(cells, scratch, true); });
}

void OpenTextAndSaveAs(benchmark::State& state) {
    vyk::com::Object app = StartApplication();
    const std::string target = (gFolder / "standin.xlsx").string();
    for (auto _ : state) ImportAndSave(app, target);
    app.Call("Quit");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["peak_bytes"] = gPeakStandIn;
}

// Argument 0: libxlsxwriter keeping the sheet until the workbook closes; 1: streaming its rows.
void Libxlsxwriter(benchmark::State& state) {
    const bool streaming = state.range(0) != 0;
    const Cells cells = ReadCells();
    const std::string target = (gFolder / (streaming ? "streaming.xlsx" : "direct.xlsx")).string();
    for (auto _ : state) WriteDirect(cells, target, streaming);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    state.counters["peak_bytes"] = streaming ? gPeakStreaming : gPeakDirect;
}

} // namespace

BENCHMARK(OpenTextAndSaveAs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Libxlsxwriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    MeasurePeaks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
