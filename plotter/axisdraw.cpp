// Drawing an axis: where it lies in the plot cube, its line, tick marks, grid lines across the
// walls and floor, and a label a tick, oriented by the axis direction; and the tick texts of value
// axes (formatted numbers) and label axes (series or point names).
#include "plotter/axis.h"
#include "plotter/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

LvVec3d Add(LvVec3d a, const LvVec3d& b, double k = 1.0) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
LvVec3d Scale(const LvVec3d& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
// Answers a reference, so that callers can overwrite the one coordinate that runs along the axis
// and keep the other two.
double& Coord(LvVec3d& v, int alignment) { return alignment == 0 ? v.x : alignment == 1 ? v.y : v.z; }

// What DrawScaleCB needs for each tick, handed through the enumeration's user value. It lives on
// the stack of DrawScale or DrawGrid, which both fill the first nine members by position: moving
// one of those means changing both initialisers.
struct ScaleContext {
    LvPath* path;
    LvAxisElem* axis;
    LvLabel* label;
    LvPlotAreaElem* area;
    LvVec3d origin;
    LvVec3d grid;
    // Set for every run to the major or the minor tick vector, already scaled to its length.
    LvVec3d tick;
    tagBlockExtent nearExtent, farExtent;
    int hcode = kPlaceCentre, vcode = kPlaceBelow, angle = 0;
    // The counter numbers the ticks inside the axis during one enumeration; total is the count
    // from an earlier one. While counting, total is 0 and no tick passes for the last.
    int counter = 0, total = 0;
    unsigned flags = 0;  // bit 0 tick marks, bit 1 grid lines, bit 2 labels, bit 3 all labels far, bit 4 measure labels only
    // Labels of the pass that get a text, counted; only every step-th of them is drawn.
    int labels = 0, step = 1;
    std::vector<RECT> measured{};  // the measuring pass's label boxes, in order
    std::vector<LvChartElem::PlacedLabel>* placed = nullptr;  // labels the chart's elements drew
    RECT room{0, 0, 0, 0};     // where labels wrap to keep clear of the legend
    RECT picture{0, 0, 0, 0};  // what labels stay inside; empty: anywhere
};

// Boxes that only share an edge do not overlap: 0 to 10 and 10 to 20 are clear of each other.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}


// The smallest step through the labels, from the first, at which no kept label runs into the next
// kept one: the ticks stay as the scale gives them, their labels thin out only where they collide.
int LabelStep(const std::vector<RECT>& boxes) {
    const int n = static_cast<int>(boxes.size());
    // Boxes 30 wide placed 20 apart: at step 1, 0 to 30 meets 20 to 50; at step 2, 0 to 30 and 40
    // to 70 are clear, so every second label is kept.
    for (int step = 1; step < n; ++step) {
        bool clear = true;
        for (int i = 0; clear && i + step < n; i += step) clear = !Overlap(boxes[i], boxes[i + step]);
        if (clear) return step;
    }
    // When no step is clear, a step of n leaves the first label alone. It is never below 1, since
    // the caller divides by it.
    return std::max(n, 1);
}

void Segment(LvPath& path, const LvPenObj& pen, const LvVec3d& a, const LvVec3d& b) {
    path.SetPenObj(pen);
    path.ResetPath();
    path.MoveTo3d(a, 1);
    path.LineTo3d(b, 1);
    path.StrokePath();
}

// Handles one tick for counting, measuring and drawing alike, as the flags say. It answers 1 on
// every path, so a tick that is skipped does not end the enumeration.
int DrawScaleCB(const tagTICKINFO* tick, long user) {
    auto& c = *reinterpret_cast<ScaleContext*>(user);
    LvAxisElem& axis = *c.axis;
    const double d = axis.dMap(tick->value);
    double lo = 0, hi = 0;
    axis.GetGraphExtent(&lo, &hi);
    // Ticks outside the axis leave before the counter moves, so counting and drawing passes number
    // the same ticks. The small margin keeps an end tick that rounding puts just outside.
    if (d < std::min(lo, hi) - 1e-9 || d > std::max(lo, hi) + 1e-9) return 1;
    LvVec3d base = c.origin;
    Coord(base, axis.GetAlignment()) = d;
    const int index = c.counter++;
    const bool first = index == 0, last = index + 1 == c.total;
    // The first and last ticks lie where a drawn frame already has its lines, so they get no mark
    // or grid line, but may still get a label.
    const bool edge = (first || last) && c.area != nullptr && c.area->IsFrameDrawn();
    if ((c.flags & 1u) && !edge) {
        const LvPenObj& pen = tick->minor ? axis.minorTickPen : axis.majorTickPen;
        // Style 1 runs against the tick vector, style 2 half to each side of the axis, and the
        // others along the vector.
        if (axis.tickStyle == 1) Segment(*c.path, pen, base, Add(base, c.tick, -1));
        else if (axis.tickStyle == 2) Segment(*c.path, pen, Add(base, c.tick, -0.5), Add(base, c.tick, 0.5));
        else Segment(*c.path, pen, base, Add(base, c.tick));
    }
    if ((c.flags & 2u) && !edge) Segment(*c.path, tick->minor ? axis.minorGridPen : axis.majorGridPen, base, Add(base, c.grid));
    // Counting passes and grid passes end here; only what follows needs a label.
    if (!(c.flags & 4u) || c.label == nullptr) return 1;
    if ((first && axis.hideFirstLabel) || (last && axis.hideLastLabel)) return 1;
    // With an interval of 3 the ticks numbered 1, 4 and 7 keep their labels; the count starts at
    // 0, so the first tick has none.
    if (axis.labelInterval >= 2 && index % axis.labelInterval != 1) return 1;
    double value = tick->value;
    // Adding up steps can arrive at something like 5e-17 where 0 is meant. The second test spares
    // axes that are tiny themselves: on 0 to 1e-11, a tick at 2e-12 is above the limit of 1e-14
    // and keeps its value.
    if (std::fabs(value) < 1e-10 && std::fabs(value) < 0.001 * std::fabs(axis.GetMaxValue() - axis.GetMinValue())) value = 0;
    // An axis with location 1 is placed at the other axis's zero, so its own zero label would fall
    // where the two lines may cross.
    if (value == 0 && axis.GetLocation() == 1) return 1;
    // Staggering puts the even-numbered ticks in the far row; bit 3 sends all labels of the pass
    // there.
    const bool far = (c.flags & 8u) || (axis.staggerLabels && index % 2 == 0);
    tagBlockExtent extent = far ? c.farExtent : c.nearExtent;
    double a = d;
    int width = 0;
    double slotX = 0, slotY = 0;  // the slot to the next tick on the page, device units
    if (axis.labelsBetweenTicks || axis.GetLabelPlacement() == 1) {
        double b = axis.dMap(tick->next);
        // Placement 1 centres the label between its tick and the next: with ticks at -0.5 and -0.4
        // the label goes to -0.45. A tick whose successor lies past the axis has no such place and
        // gets no label.
        if (axis.GetLabelPlacement() == 1) {
            const double mn = std::min(axis.GetMinValue(), axis.GetMaxValue()), mx = std::max(axis.GetMinValue(), axis.GetMaxValue());
            if (tick->next < mn || tick->next > mx) return 1;
            const double half = (b - a) / 2;
            a += half;
            b += half;
        }
        LvVec3d pa = extent.origin, pb = extent.origin;
        Coord(pa, axis.GetAlignment()) = a;
        Coord(pb, axis.GetAlignment()) = b;
        const POINT qa = c.path->ProjectToPoint(pa.x, pa.y, pa.z), qb = c.path->ProjectToPoint(pb.x, pb.y, pb.z);
        // The two directions are converted to device units separately, before the slot's length is
        // taken from them.
        const double dx = c.path->TwipsToDevice(qb.x - qa.x), dy = c.path->TwipsToDevice(qb.y - qa.y, true);
        width = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        slotX = dx;
        slotY = dy;
    }
    LvLabel& label = *c.label;
    label.Reset();
    // A tick without text leaves before the label count moves, so it takes no part in measuring or
    // thinning.
    if (!axis.SetTickLabel(label, value)) return 1;
    Coord(extent.origin, axis.GetAlignment()) = a;
    label.SetBlockExtent(*c.path, extent, (c.path->GetProjection().flags & 2u) != 0);
    if (axis.labelsBetweenTicks) {
        label.wrapWidth = width;
        // A flat label's lines run along its own baseline: on a slanted axis the slot leaves them
        // only its length along that line, less a blank kept clear of the next label, or
        // neighbouring labels would run into each other.
        if (!label.IsBlock3d()) {
            // Angles are in tenths of a degree, and 0.0175 is about one degree in radians. A level
            // slot of 100 under a label at 450 gives t = 0.7875 and leaves 70 units along the
            // baseline.
            const double t = label.GetAngle() * 0.1 * 0.0175;
            const int room = static_cast<int>(std::fabs(slotX * std::cos(t) + slotY * std::sin(t)));
            const LvParagraphDLP& paragraphs = label.Paragraphs();
            const int blank = paragraphs.empty() || paragraphs.front().font == nullptr
                                  ? 0
                                  : LvText::TextWidth(c.path->GetDC(), paragraphs.front().font->GetLogFont(), u" ");
            // The width stays at least 1 even when the blank is wider than the slot.
            label.wrapWidth = std::max(1, room - blank);
        }
    }
    int h = c.hcode;
    // The change is made to a local copy, so the placement shared by the following ticks stays
    // centred.
    if (axis.GetLabelPlacement() == 2 && h == kPlaceCentre) {
        h = kPlaceAfter;
        label.MoveBy(*c.path, -axis.GetLabelDistanceDP(), 0);
    }
    label.SetPlacement(h, c.vcode, axis.GetLabelDistanceDP());
    label.KeepInside(*c.path, c.room, c.picture);
    // Numbers only labels that have text. The measuring and the drawing run must reach this line
    // for the same ticks, or the step would apply to the wrong labels.
    const int ordinal = c.labels++;
    if (c.flags & 16u) {
        label.Layout(*c.path, true);
        c.measured.push_back(label.GetRect());
        return 1;
    }
    // Keeps labels 0, step, twice step and so on, the same ones LabelStep compared.
    if (ordinal % c.step != 0) return 1;
    if (c.placed != nullptr) {
        // Where two axes meet, the label drawn first keeps its place.
        label.Layout(*c.path, true);
        const RECT box = label.GetRect();
        // Labels of this same axis are passed over, since the step already spaces them; only those
        // of other owners can push this one out.
        if (std::any_of(c.placed->begin(), c.placed->end(), [&](const LvChartElem::PlacedLabel& p) {
                return p.owner != c.axis && Overlap(p.box, box);
            }))
            return 1;
    }
    label.Layout(*c.path, false);
    label.IncludeInBounds(*c.path);
    // Recorded with its final box, so that axes drawn later can give way to it.
    if (c.placed != nullptr) c.placed->push_back({c.axis, label.GetRect()});
    return 1;
}


} // namespace

void LvAxisElem::OnPropertiesComplete(LvPropertyContext* context) {
    LvPropertyContext local;
    // Labels are placed by labelDistance, so a changed labelGap takes effect once this pass has
    // run. Without a context a default one does the conversion.
    labelDistance = (context != nullptr ? *context : local).TransformToWorld(GetCanvas(), labelGap.Value());
}

void LvValueAxisElem::OnPropertiesComplete(LvPropertyContext* context) {
    LvAxisElem::OnPropertiesComplete(context);
    // Dropped first, so that an empty format, or one that does not parse, leaves null and not the
    // previous format.
    parsedFormat.reset();
    if (numberFormat.Value().IsEmpty()) return;
    CStringW message;
    parsedFormat = LvNumFmt::ParseFormat(numberFormat.Value(), &message);
    if (parsedFormat == nullptr && context != nullptr) context->ReportMessage(message);
}

bool LvValueAxisElem::SetTickLabel(LvLabel& label, double value) {
    CStringW text;
    if (parsedFormat != nullptr) {
        // A number the format cannot render still gets a visible text, so the tick keeps its
        // label.
        if (!parsedFormat->FormatNumber(value, text)) text = u"ERR";
    } else {
        // Six significant digits at most: 0.25 stays 0.25, 1234567 becomes 1.23457e+06.
        text.Format(u"%lg", value);
    }
    return label.SetContent(&labelFont, &labelFormat, text.GetString());
}

bool LvLabelAxisElem::SetTickLabel(LvLabel& label, double value) {
    LvChartElem* chart = GetChartGroup();
    LvDataElem* data = chart != nullptr ? chart->GetData(0) : nullptr;
    if (data == nullptr) return false;
    // Rounds to the nearest index with a little to spare. The points axis starts half a unit
    // early: its tick at -0.5 gives floor(0.001) = 0, the first point, and 0.5 gives 1. A tick at
    // -1 gives -1 and has no label.
    const double n = std::floor(value + 0.501);
    if (n < 0) return false;
    const std::size_t k = static_cast<std::size_t>(n);
    std::vector<LvSeriesElem*> visible;
    data->GetVisibleSeriesList(&visible);
    CStringW text;
    bool have = false;
    // An axis of alignment 1 names the visible series; the others name the points of the first
    // visible series.
    if (GetAlignment() == 1) {
        if (k < visible.size()) have = visible[k]->GetLabelText(text);
    } else if (!visible.empty()) {
        const auto& points = visible[0]->GetPointList();
        if (k < points.size()) have = points[k]->GetLabelText(text);
    }
    // Every listed series is released here, so no return may come between filling the list and
    // this loop. The text has been fetched by then.
    for (LvSeriesElem* s : visible) s->Release();
    if (!have || text.IsEmpty()) return false;
    return label.SetContent(&labelFont, &labelFormat, text.GetString());
}

double LvAxisElem::GetLabelHeight(const LvPath& path) const {
    return path.DeviceToWorldY(std::abs(labelFont.GetSizeDP(GetCanvas())));
}

int LvAxisElem::GetLabelDistanceDP() const {
    // Without a canvas, 96 device units count as one world unit: a distance of 0.05 gives 4.8,
    // rounded to 5.
    if (GetCanvas() == nullptr) return static_cast<int>(std::lround(labelDistance * 96.0));
    return static_cast<int>(GetCanvas()->Convert(LvWPoint{labelDistance, labelDistance}, LvSPoint{}).x);
}

// The axis is entered in the path before it is drawn, because axes with location 1 look up the
// others there to find their crossing. An axis that has not been drawn yet is not found, and the
// crossing one then keeps its place at the edge. Without a plot area nothing is drawn, though the
// axis stays entered.
int LvAxisElem::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    (GetAlignment() == 0 ? path.xAxis : GetAlignment() == 1 ? path.yAxis : path.zAxis) = this;
    LvChartElem* chart = GetChartGroup();
    LvPlotAreaElem* area = chart != nullptr ? chart->GetPlotArea() : nullptr;
    if (area == nullptr) return 0;
    area->UpdateGraphBox(path);
    if (GetAlignment() == 0) DrawXAxis(path);
    else if (GetAlignment() == 1) DrawYAxis(path);
    else DrawZAxis(path);
    SaveBoundingRect(path);
    return 1;
}

void LvAxisElem::DrawAxisLine(LvPath& path, const LvVec3d& origin, const LvVec3d& axisVector) {
    Segment(path, axisLinePen, origin, Add(origin, axisVector));
}

void LvAxisElem::DrawAxis(LvPath& path, const LvVec3d& origin, const LvVec3d& axisVector, const LvVec3d& cross) {
    if (showAxisLine.Value()) DrawAxisLine(path, origin, axisVector);
    std::int32_t ax, ay, ad, bx, by, bd;
    path.ProjectPoint(origin.x, origin.y, origin.z, &ax, &ay, &ad);
    path.ProjectPoint(origin.x + cross.x, origin.y + cross.y, origin.z + cross.z, &bx, &by, &bd);
    // Tick marks keep their lengths in twips however long the cross vector looks on the drawing.
    const double c = std::hypot(std::hypot(double(bx - ax), double(by - ay)), double(bd - ad));
    // If the cross vector measures 2400 twips on the drawing, a major tick of 120 gets the factor
    // 0.05. A cross vector seen as a single point gives ticks of no length, not a division by
    // zero.
    const double majorFactor = c == 0 ? 0 : majorTickLength / c, minorFactor = c == 0 ? 0 : minorTickLength / c;
    const tagAXISPLANE plane{origin, axisVector, cross};
    DrawScale(path, &plane, majorFactor, minorFactor);
}

// Runs the enumeration several times over one context: it counts the major and the minor ticks,
// then draws the minor ones, then the major ones. The one label object is refilled for each tick.
void LvAxisElem::DrawScale(LvPath& path, const tagAXISPLANE* plane, double majorFactor, double minorFactor) {
    LvChartElem* chart = GetChartGroup();
    LvLabel label(this);
    label.SetColor(RGB(0, 0, 0));
    const LvVec3d& cross = plane->crossVector;
    ScaleContext sc{&path, this, &label, chart != nullptr ? chart->GetPlotArea() : nullptr, plane->origin, cross, {}, {}, {}};
    OrientLabels(path, plane->origin, cross, sc.nearExtent, &sc.hcode, &sc.vcode, &sc.angle);
    // The far row sits one line further out than the near one.
    const int h = std::abs(labelFont.GetSizeDP(GetCanvas()));
    // With format bit 0 set a line is as high as the font; otherwise the format's own line height
    // counts.
    const int gap = ((labelFormat.flags & 1u) ? h : labelFormat.lineHeight) + labelFormat.spaceAfter;
    // Turns the gap from device units into world units by way of the font height, for which both
    // measures are known.
    const double o = h == 0 ? 0 : path.DeviceToWorldY(h) * gap / h;
    sc.farExtent = sc.nearExtent;
    const LvVec3d& up = sc.nearExtent.up;
    const double upLength = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    // Moves the far row against the up vector, divided by its length so that only the direction
    // counts. Without an up vector the far row stays on the near one.
    if (upLength > 0) sc.farExtent.origin = Add(sc.farExtent.origin, up, -o / upLength);
    const LvVec3d majorTick = Scale(cross, majorFactor), minorTick = Scale(cross, minorFactor);
    const auto user = reinterpret_cast<long>(&sc);
    sc.placed = chart != nullptr ? &chart->PlacedLabels() : nullptr;
    // With no device context both rectangles stay empty.
    if (chart != nullptr && path.GetDC() != nullptr) {
        sc.room = chart->GetLabelRoom(path.GetDC());
        sc.picture = RECT{0, 0, GetDeviceCaps(path.GetDC(), HORZRES), GetDeviceCaps(path.GetDC(), VERTRES)};
    }
    // Counting passes: the callback without drawing flags counts only the ticks inside the axis,
    // so that the first and last ticks drawn are known.
    auto run = [&](bool minor, unsigned flags, int total) {
        // Counter and label number start afresh for each run; the drawing run relies on getting
        // the same numbers as the measuring run before it.
        sc.flags = flags;
        sc.counter = 0;
        sc.total = total;
        sc.labels = 0;
        sc.tick = minor ? minorTick : majorTick;
        return minor ? EnumMinorTicks(DrawScaleCB, user) : EnumMajorTicks(DrawScaleCB, user);
    };
    // A pass that draws labels first lays them out without drawing, to learn how far apart the
    // drawn ones must be.
    auto pass = [&](bool minor, unsigned flags, int total) -> long {
        sc.step = 1;
        if (flags & 4u) {
            sc.measured.clear();
            // Marks and grid lines are taken out and measuring is added. The label bits stay, so
            // the boxes come from the rows in which the labels will be drawn.
            if (run(minor, (flags & ~3u) | 16u, total) == 0) return 0;
            sc.step = LabelStep(sc.measured);
        }
        return run(minor, flags, total);
    };
    if (pass(false, 0, 0) == 0) return;
    const int majors = sc.counter;
    if (pass(true, 0, 0) == 0) return;
    const int minors = sc.counter;
    // Minor ticks come first because their enumeration also yields the major positions; the major
    // marks are then drawn over them. When both kinds have labels, the minor ones take the near
    // row and the major ones the far row.
    if (showMinorTicks.Value() || showMinorLabels.Value()) {
        const unsigned flags = (showMinorTicks.Value() ? 1u : 0u) | (showMinorLabels.Value() ? 4u : 0u);
        if (pass(true, flags, minors) == 0) return;
    }
    pass(false, (showMajorTicks.Value() ? 1u : 0u) | (showLabels.Value() ? 4u : 0u) | (showLabels.Value() && showMinorLabels.Value() ? 8u : 0u),
         majors);
}

void LvAxisElem::DrawGrid(LvPath& path, const LvVec3d& origin, const LvVec3d& gridVector) {
    LvChartElem* chart = GetChartGroup();
    ScaleContext sc{&path, this, nullptr, chart != nullptr ? chart->GetPlotArea() : nullptr, origin, gridVector, {}, {}, {}};
    const auto user = reinterpret_cast<long>(&sc);
    // Counts first, then draws with the grid bit alone. Without the count the last line could not
    // be told apart and would be drawn over the frame.
    auto pass = [&](bool minor) {
        sc.flags = 0;
        sc.counter = 0;
        sc.total = 0;
        if ((minor ? EnumMinorTicks(DrawScaleCB, user) : EnumMajorTicks(DrawScaleCB, user)) == 0) return;
        sc.flags = 2u;
        sc.total = sc.counter;
        sc.counter = 0;
        minor ? EnumMinorTicks(DrawScaleCB, user) : EnumMajorTicks(DrawScaleCB, user);
    };
    // The minor lines go first, so that major lines at the same place cover them.
    if (showMinorGrid.Value()) pass(true);
    if (showMajorGrid.Value()) pass(false);
}

void LvAxisElem::DrawExtrudedGrid(LvPath& path, double depth) {
    if (!showMajorGrid.Value() && !showMinorGrid.Value()) return;
    const LvProjection& p = path.GetProjection();
    LvVec3d origin, across;
    if (GetAlignment() == 0) {
        origin.y = p.backPlaneY;
        // Points from the back plane into the cube: up from -0.5, down from 0.5.
        across.y = p.backPlaneY != -0.5 ? -1 : 1;
    } else if (GetAlignment() == 1) {
        origin.x = p.backPlaneX;
        across.x = p.backPlaneX != -0.5 ? -1 : 1;
    } else {
        return;
    }
    // The first set of lines runs through the depth along the floor or wall, the second across the
    // back: a depth of 0.25 spans z from 0.125 to -0.125.
    DrawGrid(path, {origin.x, origin.y, depth / 2}, {0, 0, -depth});
    DrawGrid(path, {origin.x, origin.y, -depth / 2}, across);
}

// Settles the label's direction and placement for a whole axis; DrawScaleCB later fills in the
// position along it. Flat layouts turn the text by an angle. Deep layouts either choose only the
// placement, when projection bit 1 is set, or lay the text in the plane of the axis and its cross
// vector.
void LvAxisElem::OrientLabels(LvPath& path, const LvVec3d& origin, const LvVec3d& cross, tagBlockExtent& e, int* hcode,
                              int* vcode, int* angle) {
    e = tagBlockExtent{};
    e.origin = origin;
    const double h = GetLabelHeight(path);
    const int align = GetAlignment();
    LvChartElem* chart = GetChartGroup();
    LvPlotAreaElem* area = chart != nullptr ? chart->GetPlotArea() : nullptr;
    const bool deep = area != nullptr && area->IsDeepLayout();
    *angle = 0;
    if (!deep) {
        const int o = labelOrientation;
        if (align == 0) {
            *angle = o == 1 ? 900 : o == 2 ? (origin.y >= 0 ? -450 : 450) : 0;
            *hcode = o == 0 ? kPlaceCentre : o == 1 ? (origin.y >= 0 ? kPlaceAfter : kPlaceBefore) : kPlaceBefore;
            *vcode = o == 1 ? kPlaceMiddle : origin.y >= 0 ? kPlaceAbove : kPlaceBelow;
        } else {
            *angle = o == 0 ? (origin.x > 0 ? -900 : 900) : o == 1 ? 0 : (origin.x >= 0 ? -450 : 450);
            *hcode = o == 0 ? kPlaceCentre : origin.x >= 0 ? kPlaceAfter : kPlaceBefore;
            *vcode = o == 1 ? kPlaceMiddle : kPlaceAbove;
        }
        // Baseline and up are the font height turned by the angle and stay at right angles: at 900
        // the baseline points up the page and the up vector to the left.
        const double t = *angle * 0.1 * 0.0175;
        e.baseline = {h * std::cos(t), h * std::sin(t), 0};
        e.up = {-h * std::sin(t), h * std::cos(t), 0};
        return;
    }
    if (path.GetProjection().flags & 2u) {
        LvVec3d own = origin;
        // With its own coordinate at 0 the point stands for the middle of the axis. Comparing it
        // with the projected centre of the cube puts the labels on the side away from the plot.
        Coord(own, align) = 0;
        const POINT a = path.ProjectToPoint(0, 0, 0), b = path.ProjectToPoint(own.x, own.y, own.z);
        *hcode = a.x < b.x ? kPlaceAfter : a.x == b.x ? kPlaceCentre : kPlaceBefore;
        *vcode = align == 2 ? kPlaceMiddle : kPlaceBelow;
        return;
    }
    const double cx = cross.x, cy = cross.y, cz = cross.z;
    const bool one = labelOrientation == 1;
    if (align == 0) {
        e.baseline = one ? LvVec3d{0, -h * cy, -h * cz} : LvVec3d{h, 0, 0};
        e.up = one ? LvVec3d{h, 0, 0} : LvVec3d{0, h * cy, h * cz};
        *hcode = one ? kPlaceAfter : kPlaceCentre;
        *vcode = one ? kPlaceMiddle : kPlaceBelow;
        // Text seen from behind would be mirrored. Turning round the vector that runs along the
        // axis makes it face the viewer and leaves the other one, across the axis, as it was.
        if (path.IsBackFacing(e.baseline, e.up)) (one ? e.up.x : e.baseline.x) *= -1;
    } else if (align == 1) {
        e.baseline = one ? LvVec3d{h * cx, 0, h * cz} : LvVec3d{0, -h, 0};
        e.up = one ? LvVec3d{0, h, 0} : LvVec3d{h * cx, 0, h * cz};
        *hcode = one ? kPlaceBefore : kPlaceCentre;
        *vcode = one ? kPlaceMiddle : kPlaceBelow;
        // As for the x axis, only the vector along the axis is turned, so the labels stay on their
        // side.
        if (path.IsBackFacing(e.baseline, e.up)) (one ? e.up.y : e.baseline.y) *= -1;
    } else {
        e.baseline = one ? LvVec3d{h * cx, h * cy, 0} : LvVec3d{0, 0, -h};
        e.up = one ? LvVec3d{0, 0, h} : LvVec3d{-h * cx, -h * cy, 0};
        *hcode = one ? kPlaceBefore : kPlaceCentre;
        *vcode = one ? kPlaceMiddle : kPlaceAbove;
        if (path.IsBackFacing(e.baseline, e.up)) {
            // Here the baseline runs across the axis. Turning it round changes the side on which
            // the text extends, so the placement has to change from before to after as well.
            if (one) {
                e.baseline = Scale(e.baseline, -1);
                *hcode = kPlaceAfter;
            } else {
                e.baseline.z *= -1;
            }
        }
    }
}

namespace {

struct Extents {
    double x0, y0, z0, x1, y1, z1;
};

Extents ExtentsOf(const LvAxisElem& axis, const LvPath& path) {
    // The full cube, which stays in force for an axis that has no chart.
    Extents e{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    if (LvChartElem* chart = axis.GetChartGroup()) chart->GetAxisExtent(path, &e.x0, &e.y0, &e.z0, &e.x1, &e.y1, &e.z1);
    return e;
}

// How far a solid wall reaches out past the back plane, in world units of one axis.
double WallShift(const LvPlotAreaElem* area, int scale) {
    // A wall size of 100 at a scale of 2000 gives 0.05. A scale of zero or less counts as 1, so
    // there is no division by zero.
    return area != nullptr ? area->wallSize.Value() / std::max(scale, 1) : 0.0;
}

} // namespace

void LvAxisElem::DrawXAxis(LvPath& path) {
    LvChartElem* chart = GetChartGroup();
    LvPlotAreaElem* area = chart != nullptr ? chart->GetPlotArea() : nullptr;
    const Extents e = ExtentsOf(*this, path);
    const LvProjection& p = path.GetProjection();
    if (area != nullptr && area->GetLayout() == 3) {
        // The offset moves the axis out of the plot: 0.1 puts it at -0.6, and -1 at the opposite
        // edge, 0.5.
        double y = -0.5 - offset;
        // The crossing is clamped: where the y axis runs from 5 to 10, its zero lies outside and
        // the x axis stays at the edge.
        if (location == 1 && path.yAxis != nullptr) y = path.yAxis->dMapAxisComponent(0, true);
        else if (location == 0 && area->m_wallMode.Value() == 3 && std::fabs(y) == 0.5)
            y += (y > 0 ? 1 : -1) * WallShift(area, p.scaleY);
        DrawExtrudedGrid(path, 0.25);
        DrawAxis(path, {e.x0, y, 0.125}, {e.x1 - e.x0, 0, 0}, {0, y > 0 ? -1.0 : 1.0, 0});
        return;
    }
    if (area != nullptr && area->IsDeepLayout()) {
        // The style chooses the direction in which ticks and labels lie: along y, along z, or
        // diagonally between them. With back planes at 0.5 or -0.5 each of the three vectors is
        // about 1 long.
        double dy = 2 * p.backPlaneY, dz = 0;
        if (axis3dStyle == 1) dy = 0, dz = -2 * p.backPlaneZ;
        else if (axis3dStyle == 2) dy = 1.414 * p.backPlaneY, dz = -1.414 * p.backPlaneZ;
        double y = -p.backPlaneY, z = p.backPlaneZ;
        if (location == 1) {
            if (path.yAxis != nullptr) y = path.yAxis->dMapAxisComponent(0, true);
            if (path.zAxis != nullptr) z = path.zAxis->dMapAxisComponent(0, true);
        } else {
            // Going back along the cross vector takes the axis away from the plot, whichever
            // direction the style chose.
            y -= offset * dy;
            z -= offset * dz;
            // Only an axis lying exactly on the cube's face is moved out by the wall's thickness;
            // one already displaced in z keeps its place.
            if (area->m_wallMode.Value() == 3 && std::fabs(z) == 0.5) z += (z > 0 ? 1 : -1) * WallShift(area, p.scaleZ);
        }
        // One grid lies on the back wall, the other on the floor or ceiling, whichever is the back
        // plane in y.
        DrawGrid(path, {e.x0, e.y0, p.backPlaneZ}, {0, e.y1 - e.y0, 0});
        DrawGrid(path, {e.x0, p.backPlaneY, e.z0}, {0, 0, e.z1 - e.z0});
        DrawAxis(path, {e.x0, y, z}, {e.x1 - e.x0, 0, 0}, {0, dy, dz});
        return;
    }
    double y = -0.5 - offset;
    if (location == 1 && path.yAxis != nullptr) y = path.yAxis->dMapAxisComponent(0, true);
    DrawGrid(path, {e.x0, e.y0, 0}, {0, e.y1 - e.y0, 0});
    // The cross vector points into the plot from either side: down when the axis lies above the
    // middle, up otherwise.
    DrawAxis(path, {e.x0, y, 0}, {e.x1 - e.x0, 0, 0}, {0, y > 0 ? -1.0 : 1.0, 0});
}

void LvAxisElem::DrawYAxis(LvPath& path) {
    LvChartElem* chart = GetChartGroup();
    LvPlotAreaElem* area = chart != nullptr ? chart->GetPlotArea() : nullptr;
    const Extents e = ExtentsOf(*this, path);
    const LvProjection& p = path.GetProjection();
    if (area != nullptr && area->GetLayout() == 3) {
        double x = -0.5 - offset;
        if (location == 1 && path.xAxis != nullptr) x = path.xAxis->dMapAxisComponent(0, true);
        else if (location == 0 && area->m_wallMode.Value() == 3 && std::fabs(x) == 0.5)
            x += (x > 0 ? 1 : -1) * WallShift(area, p.scaleX);
        DrawExtrudedGrid(path, 0.25);
        DrawAxis(path, {x, e.y0, 0.125}, {0, e.y1 - e.y0, 0}, {x > 0 ? -1.0 : 1.0, 0, 0});
        return;
    }
    if (area != nullptr && area->IsDeepLayout()) {
        double dx = 2 * p.backPlaneX, dz = 0;
        if (axis3dStyle == 1) dx = 0, dz = 1;
        else if (axis3dStyle == 2) dx = 1.414 * p.backPlaneX, dz = -1.414 * p.backPlaneZ;
        // The offset is applied to both coordinates at once; a crossing found below replaces them,
        // so it then has no effect.
        double x = -p.backPlaneX - offset * dx, z = p.backPlaneZ - offset * dz;
        if (location == 1) {
            if (path.xAxis != nullptr) x = path.xAxis->dMapAxisComponent(0, true);
            if (path.zAxis != nullptr) z = path.zAxis->dMapAxisComponent(0, true);
        } else if (area->m_wallMode.Value() == 3 && std::fabs(z) == 0.5) {
            z += (z > 0 ? 1 : -1) * WallShift(area, p.scaleZ);
        }
        DrawGrid(path, {e.x0, e.y0, p.backPlaneZ}, {e.x1 - e.x0, 0, 0});
        DrawGrid(path, {p.backPlaneX, e.y0, e.z0}, {0, 0, e.z1 - e.z0});
        DrawAxis(path, {x, e.y0, z}, {0, e.y1 - e.y0, 0}, {dx, 0, dz});
        return;
    }
    double x = -0.5 - offset;
    // Needs the x axis to be entered in the path already; otherwise the position from the offset
    // stands.
    if (location == 1 && path.xAxis != nullptr) x = path.xAxis->dMapAxisComponent(0, true);
    DrawGrid(path, {e.x0, e.y0, 0}, {e.x1 - e.x0, 0, 0});
    DrawAxis(path, {x, e.y0, 0}, {0, e.y1 - e.y0, 0}, {x > 0 ? -1.0 : 1.0, 0, 0});
}

void LvAxisElem::DrawZAxis(LvPath& path) {
    LvChartElem* chart = GetChartGroup();
    LvPlotAreaElem* area = chart != nullptr ? chart->GetPlotArea() : nullptr;
    // Flat and extruded layouts have no z axis to draw.
    if (area == nullptr || !area->IsDeepLayout()) return;
    const Extents e = ExtentsOf(*this, path);
    const LvProjection& p = path.GetProjection();
    const double bx = p.backPlaneX, by = p.backPlaneY;
    LvVec3d c1{0, 2 * by, 0}, c2{2 * bx, 0, 0};
    if (axis3dStyle == 2) c1 = {-1.414 * bx, 1.414 * by, 0}, c2 = {1.414 * bx, -1.414 * by, 0};
    // Two edges diagonally opposite each other: with both back planes at -0.5 the first is at x
    // -0.5, y 0.5 and the second at x 0.5, y -0.5.
    double x1 = bx, y1 = -by, x2 = -bx, y2 = by;
    if (location == 0 || location == 2) {
        x1 = bx - offset * c1.x, y1 = -by - offset * c1.y;
        x2 = -bx - offset * c2.x, y2 = by - offset * c2.y;
        if (area->m_wallMode.Value() == 3) {
            auto out = [&](double& v, int scale) {
                // Each coordinate is tested by itself, so an edge moved by its offset in one
                // direction can still be pushed past the wall in the other.
                if (std::fabs(v) == 0.5) v += (v > 0 ? 1 : -1) * WallShift(area, scale);
            };
            out(x1, p.scaleX), out(y1, p.scaleY), out(x2, p.scaleX), out(y2, p.scaleY);
        }
    } else if (location == 1) {
        // Either coordinate keeps its edge value when the axis that would give the crossing is not
        // in the path.
        if (path.xAxis != nullptr) x1 = path.xAxis->dMapAxisComponent(0, true);
        if (path.yAxis != nullptr) y1 = path.yAxis->dMapAxisComponent(0, true);
    }
    DrawGrid(path, {e.x0, by, e.z0}, {e.x1 - e.x0, 0, 0});
    DrawGrid(path, {bx, e.y0, e.z0}, {0, e.y1 - e.y0, 0});
    DrawAxis(path, {x1, y1, e.z0}, {0, 0, e.z1 - e.z0}, c1);
    // Location 2 repeats the axis on the second edge, with its own cross vector, so ticks and
    // labels appear on both.
    if (location == 2) DrawAxis(path, {x2, y2, e.z0}, {0, 0, e.z1 - e.z0}, c2);
}
