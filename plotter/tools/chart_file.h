// The chart host's data files: reads one and draws the chart it describes through the application
// object, setting every property by name as an outside host does. The chart host writes what it
// drew as SVG and PNG; the chart server's fuzz entry feeds it any bytes.
//
// Data file lines ('#' starts a comment):
//   new chart pie2d|pie3d|column3d <width px> <height px>   (16 to 4096 each)
//   new axis <element type 201-205>
//   new series <name>
//   new point <label> <value>          (a slice or column with its Label and Value)
//   axis kind <n>                      (the last axis: 0 values, 1 series names, 2 point names)
//   axis format <number format>        (the last value axis, set directly as a host does)
//   axis align left|right|centre|justified  (the last axis's tick labels, set directly)
//   axis betweenticks true|false       (the last axis's labels wrap to the tick spacing)
//   set chart|axis|series|point <property> <value>
// A value is true or false, a number, 12% (a fraction), #rrggbb (a colour), x,y (a point) or text ("quoted" when it looks like a
// number; in quotes \t is a TAB and \\ a backslash);
// a number that is not finite is refused, as the chart server refuses it; properties of
// sub-objects are named with a dot (FillStyle.Color). The chart is placed in the
// middle of the picture unless the file sets its Location.
#pragma once

#include "platform/gdi/drawing.h"

#include <istream>
#include <string>
#include <vector>

struct ChartFileResult {
    bool drawn = false;                // every line was taken and the chart drawn
    std::string error;                 // "<line number>: why" for the line that stopped the reading
    std::vector<std::string> reports;  // what the chart server reported while its properties were set
};

// Reads the data file from in and draws its chart on a surface of its size made for window, at 96
// pixels per inch; the drawing stays the window's (vyk::gdi::WindowDrawing) until the caller
// destroys the surface. Every element made is released before it answers.
ChartFileResult DrawChartFile(std::istream& in, HWND window);
