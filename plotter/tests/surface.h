// What the chart server's drawing tests share: a window surface with its device context, drawn on
// at a given number of pixels per inch, read back by the kind of drawing and taken down with the
// GDI's test settings; and the comparison of a geometry dump with the dump kept beside the tests.
#pragma once

#include "platform/gdi/drawing.h"
#include "platform/testing/machine_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TestSurface {
public:
    TestSurface(HWND window, int width, int height, int pixelsPerInch = 96) : m_window(window) {
        vyk::gdi::SetLogPixels(pixelsPerInch);
        vyk::gdi::SetWindowSurface(window, width, height);
        m_dc = GetDC(window);
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
    ~TestSurface() {
        ReleaseDC(m_window, m_dc);
        vyk::gdi::DestroyWindowSurface(m_window);
        vyk::gdi::ResetAll();
    }
    HDC Dc() const { return m_dc; }
    std::vector<vyk::gdi::DrawOp> Ops(vyk::gdi::DrawOp::Kind kind) const {
        std::vector<vyk::gdi::DrawOp> out;
        for (const vyk::gdi::DrawOp& op : vyk::gdi::WindowDrawing(m_window)->Ops())
            if (op.kind == kind) out.push_back(op);
        return out;
    }

private:
    HWND m_window;
    HDC m_dc = nullptr;
};

// The numbers of a dump line, in order.
inline std::vector<double> DumpNumbers(const std::string& line) {
    std::vector<double> out;
    std::string token;
    for (char c : line + " ") {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            token += c;
        } else if (!token.empty()) {
            if (token != "-" && token != "." && token != "..") out.push_back(std::stod(token));
            token.clear();
        }
    }
    return out;
}

// Compares dump with the kept one (a path below the source tree), line by line, every number
// within tolerance; with exactHead the text before each line's ':' must be the same as well.
inline void ExpectKeptDump(const std::string& dump, const std::string& kept, double tolerance, bool exactHead) {
    std::ifstream in(vyktest::SourceDir() / kept);
    ASSERT_TRUE(in) << "kept dump missing; this run's dump:\n" << dump;
    std::istringstream now(dump);
    std::string want, got;
    int lineNo = 0;
    while (std::getline(in, want)) {
        ++lineNo;
        ASSERT_TRUE(std::getline(now, got)) << "dump ends before line " << lineNo;
        const std::size_t w = want.find(':'), g = got.find(':');
        if (exactHead) {
            EXPECT_EQ(want.substr(0, w), got.substr(0, g)) << "line " << lineNo;
        }
        const std::vector<double> a = DumpNumbers(exactHead ? want.substr(w + 1) : want);
        const std::vector<double> b = DumpNumbers(exactHead ? got.substr(g + 1) : got);
        ASSERT_EQ(a.size(), b.size()) << want << "\n" << got;
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tolerance) << "line " << lineNo << ": " << got;
    }
    EXPECT_FALSE(std::getline(now, got)) << "dump longer than the kept one: " << got;
}
