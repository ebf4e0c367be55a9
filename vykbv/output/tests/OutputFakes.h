// Test support of the output tests: the export runner and word processor doubles of
// tests/helpers/fake_office.cpp registered in the test's machine folder, their C entries, and the
// export command line read back as the runner's grammar reads it.
#pragma once

#include <dlfcn.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/activation.h"

namespace vykbv::testing {

struct OutputFakes {
    const char* (*CommandLines)() = nullptr;
    void (*RunnerAnswer)(int, const char*) = nullptr;
    const char* (*WordCalls)() = nullptr;
    void (*WordFailSaveAs)(int) = nullptr;
    void (*Reset)() = nullptr;
};

// Registers the doubles in the current machine folder; false (with a test failure) when the
// library cannot be loaded.
inline bool RegisterOutputFakes(OutputFakes& fakes) {
    void* library = dlopen(OUTPUT_FAKES_LIBRARY, RTLD_NOW);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) return false;
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
    EXPECT_EQ(reg(), S_OK);
    fakes.CommandLines = reinterpret_cast<const char* (*)()>(dlsym(library, "FakeRunnerCommandLines"));
    fakes.RunnerAnswer = reinterpret_cast<void (*)(int, const char*)>(dlsym(library, "FakeRunnerAnswer"));
    fakes.WordCalls = reinterpret_cast<const char* (*)()>(dlsym(library, "FakeWordCalls"));
    fakes.WordFailSaveAs = reinterpret_cast<void (*)(int)>(dlsym(library, "FakeWordFailSaveAs"));
    fakes.Reset = reinterpret_cast<void (*)()>(dlsym(library, "FakeReset"));
    fakes.Reset();
    return true;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The export command line as the runner reads it: cut at every "/" into at most 30 arguments,
// empty pieces dropped; the first argument beginning with "+" names the target; each later one
// sets the property of its upper-cased first character to the rest, trimmed and upper-cased, a
// later one overwriting an earlier.
struct RunnerView {
    std::string Target;
    std::map<char, std::string> Values;
    int Arguments = 0;
};

inline std::string TrimUpper(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A path as the composed line carries it ("\\" separators) and the runner reads it.
inline std::string RunnerPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return TrimUpper(path);
}

inline RunnerView ReadAsRunner(const std::string& line) {
    RunnerView view;
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= line.size() && args.size() < 30) {
        const std::size_t end = line.find('/', start);
        std::string piece = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) args.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    view.Arguments = static_cast<int>(args.size());
    bool targetSeen = false;
    for (const std::string& arg : args) {
        if (!targetSeen) {
            if (arg[0] == '+') {
                view.Target = TrimUpper(arg.substr(1));
                targetSeen = true;
            }
            continue;
        }
        view.Values[static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])))] = TrimUpper(arg.substr(1));
    }
    return view;
}

} // namespace vykbv::testing
