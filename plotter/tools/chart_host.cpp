// A small host beside the tests: builds a 3-D column picture from a data file by setting axis
// properties by name through the application object, as an outside host does, scales the value
// axis from the data, draws floor, grid and columns through the path and render list, and writes
// the drawing as SVG and PNG.
//
// Data file lines: "set <axis> <property> <value>" (axis X or Y; value true/false, a number or
// text), "value <label> <number>"; '#' starts a comment line.
#include "platform/gdi/drawing.h"
#include "plotter/app.h"
#include "plotter/axis.h"
#include "plotter/renderlist.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

CStringW Wide(const std::string& s) { return CStringW(std::u16string(s.begin(), s.end())); }

std::string Narrow(const CStringW& s) {
    std::u16string w(s.GetString());
    return std::string(w.begin(), w.end());
}

LvFieldVariant ParseValue(const std::string& text) {
    LvFieldVariant v;
    if (text == "true" || text == "false") {
        v.SetBoolean(text == "true");
        return v;
    }
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == '\0') v.SetFloat(d);
    else v.SetString(Wide(text));
    return v;
}

struct Column {
    std::string label;
    double value;
};

const COLORREF kColours[] = {RGB(220, 40, 40), RGB(40, 160, 40), RGB(40, 80, 220), RGB(230, 170, 30), RGB(150, 60, 180)};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: chart_host <data file> <out.svg> <out.png>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    LvPlotterApp& app = LvPlotterApp::GetLib();
    LvElementCls* xCls = app.GetClassObject(ELEM_AXIS_XLABEL);
    LvElementCls* yCls = app.GetClassObject(ELEM_AXIS_YVALUE);
    if (xCls == nullptr || yCls == nullptr) {
        std::cerr << "the axis classes are not available\n";
        return 1;
    }
    auto* xAxis = static_cast<LvAxisElem*>(xCls->CreateElement(xCls->GetDefaultName(), nullptr));
    auto* yAxis = static_cast<LvAxisElem*>(yCls->CreateElement(yCls->GetDefaultName(), nullptr));
    xCls->Release();
    yCls->Release();

    LvPropertyContext context;
    std::vector<Column> columns;
    std::string line;
    int lineNo = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        if (verb == "set") {
            std::string axis, name, value;
            words >> axis >> name;
            std::getline(words >> std::ws, value);
            LvAxisElem* target = axis == "X" ? xAxis : axis == "Y" ? yAxis : nullptr;
            if (target == nullptr || name.empty()) {
                std::cerr << argv[1] << ":" << lineNo << ": expected: set X|Y <property> <value>\n";
                ok = false;
            } else if (!target->SetPropertyEx(&context, Wide(name), -1, ParseValue(value))) {
                ok = false;
            }
        } else if (verb == "value") {
            Column c;
            if (!(words >> c.label >> c.value)) {
                std::cerr << argv[1] << ":" << lineNo << ": expected: value <label> <number>\n";
                ok = false;
            } else {
                columns.push_back(c);
            }
        } else {
            std::cerr << argv[1] << ":" << lineNo << ": unknown line '" << verb << "'\n";
            ok = false;
        }
    }
    for (const CStringW& report : context.Reports()) std::cerr << Narrow(report) << "\n";
    if (!ok || columns.empty()) {
        if (columns.empty() && ok) std::cerr << "no values\n";
        xAxis->Release();
        yAxis->Release();
        return 1;
    }

    // The value axis runs up the plot's z direction; it always includes 0, where columns stand.
    yAxis->SetValueExtent(0, 0);
    for (const Column& c : columns) yAxis->SetValueExtent(c.value, c.value);
    yAxis->SetLinearLimits();

    vyk::gdi::SetLogPixels(96);
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7001));
    vyk::gdi::SetWindowSurface(window, 480, 360);
    HDC dc = GetDC(window);
    {
        LvPath path(nullptr, dc);
        tagOBJPOS view;
        view.angle0 = -70;
        view.angle2 = 40;
        view.originX = 3600;
        view.originY = 2900;
        view.distance = 20160;
        view.scaleX = view.scaleY = view.scaleZ = 2800;
        view.flags = 1;
        path.SetProjection(view);

        auto z = [&](double v) { return yAxis->dMapAxisComponent(v, true); };
        LvRenderObject solids;
        solids.SetLighting(path, tagLIGHTSOURCE{-0.4, 0.3, -1, 0.4, 0.5, 0.1, 4});
        LvRenderTools floor;
        floor.hasBrush = true;
        floor.brushColor = RGB(210, 210, 210);
        floor.hasPen = true;
        solids.AddBox(path, -0.5, -0.2, -0.52, 0.5, 0.2, z(0), floor, 1);
        const double slot = 1.0 / static_cast<double>(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            LvRenderTools tools;
            tools.hasBrush = true;
            tools.brushColor = kColours[i % (sizeof kColours / sizeof kColours[0])];
            tools.hasPen = true;
            double x1 = -0.5 + slot * (static_cast<double>(i) + 0.2);
            double x2 = -0.5 + slot * (static_cast<double>(i) + 0.8);
            solids.AddBox(path, x1, -0.1, z(0), x2, 0.1, z(columns[i].value), tools, 1);
        }
        // Grid lines on the back wall at the major ticks, drawn first so the columns stand before them.
        if (yAxis->IsVisible()) {
            path.SetPenColor(RGB(150, 150, 150));
            struct Grid {
                LvPath* path;
                const LvAxisElem* axis;
            } grid{&path, yAxis};
            yAxis->EnumMajorTicks(
                [](const tagTICKINFO* tick, long user) {
                    auto* g = reinterpret_cast<Grid*>(user);
                    double h = g->axis->dMapAxisComponent(tick->value, false);
                    if (h < -0.5 || h > 0.5) return 1;
                    g->path->ResetPath();
                    g->path->MoveTo3d(-0.5, 0.2, h, 1);
                    g->path->LineTo3d(0.5, 0.2, h, 1);
                    g->path->StrokePath();
                    return 1;
                },
                reinterpret_cast<long>(&grid));
        }
        solids.DrawRenderList(path);
        std::cout << solids.DumpGeometry();
    }
    const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(window);
    std::ofstream svg(argv[2]);
    svg << drawing->ToSvg();
    bool written = static_cast<bool>(svg) && drawing->WritePng(argv[3]);
    ReleaseDC(window, dc);
    vyk::gdi::DestroyWindowSurface(window);
    std::cerr << "axis " << yAxis->GetMinValue() << ".." << yAxis->GetMaxValue() << " step " << yAxis->GetMajorUnit()
              << "\n";
    xAxis->Release();
    yAxis->Release();
    if (!written) {
        std::cerr << "cannot write " << argv[2] << " or " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
