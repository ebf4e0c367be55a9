// A window surface with its device context for one test: drawn on at a given number of pixels per
// inch, read back by the kind of drawing, and taken down with the GDI's test settings.
#pragma once

#include "platform/gdi/drawing.h"

#include <vector>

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
