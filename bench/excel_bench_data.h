// What the spreadsheet benchmarks share: the 100,000-row, 8-column result file, its cells as
// libxlsxwriter is given them, and the peak resident memory of one run measured in a child process.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/com/activation.h"

namespace vykbench {

constexpr int kRows = 100000;
constexpr int kColumns = 8;

// The result file as the query product writes it: a heading line, then per row an order number,
// a customer code with leading zeros (imported as text), a name, a city, a quantity, a price, an
// amount and a date text.
inline void WriteResult(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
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

// The cells of the result file, row by row: texts and numbers.
struct Cells {
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<bool> isText;
};

inline Cells ReadCells(const std::filesystem::path& file) {
    Cells cells;
    std::ifstream in(file, std::ios::binary);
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

inline long ResidentBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size())) * 1024;
    return 0;
}

// The resident memory that one run of `work` adds at its peak, in a child process, after `setup`,
// so that memory another case freed (which stays resident) does not hide it. -1 when it failed.
inline double PeakOfOneRun(const std::function<void()>& setup, const std::function<void()>& work) {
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

// A machine folder of the run's own under the temporary folder ($VYK_HOME), the result file in it
// as "R1.txt", and the automation servers registered there; aborts when one cannot be.
inline std::filesystem::path PrepareFolder(std::initializer_list<const char*> servers, std::filesystem::path& result) {
    char pattern[] = "/tmp/vyk-excel-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    setenv("VYK_HOME", folder.c_str(), 1);
    result = folder / "R1.txt";
    WriteResult(result);
    for (const char* path : servers) {
        void* library = dlopen(path, RTLD_NOW);
        if (!library) std::abort();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
        if (!registerServer || registerServer() != S_OK) std::abort();
    }
    return folder;
}

// Runs the benchmarks the command line chooses, then removes the machine folder.
inline int RunAndRemove(int argc, char** argv, const std::filesystem::path& folder) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}

} // namespace vykbench
