/*
 * Builds one map from string number to UTF-16 text and offers it to the process as a resource
 * module. Some entries carry their number beside the text, while the property names get theirs
 * from their position in one long literal. The map is built on first use and shared read-only from
 * then on; the module lookup passes that same map along when it has to register. The list splitter
 * keeps no state and works on text the caller has already fetched, such as the entries that end in
 * "||".
 */
#include "viewer/chartassets/chartassets.h"

#include "platform/mfc/module.h"

#include <mutex>
#include <vector>

namespace chartassets {
namespace {

// Property names 31635 to 31919 in number order; 31677 has no string.
constexpr const char16_t* kPropertyNames =
    u"Style, Shadow, ShadowColor, Visible, Width, LeftAxis, RightAxis, FrontAxis, BackAxis, SeriesAxis, "
    u"CategoriesAxis, Value, Location, LocationAnchor, AutoWidth, AutoHeight, HorzAlign, VertAlign, "
    u"LeftMargin, RightMargin, TopMargin, BottomMargin, ToolTipText, Frame, Pattern, FillColor, "
    u"ContrastColor, Transparent, Filled, GradientType, ImageAnchor, ImageTiling, ImageSource, ParentColumn, "
    u"ChildColumn, ChildScaling, NodeDistance, MinVisibleScaling, MaxVisibleScaling, Selectable, "
    u"ChildrenSelectable, BackgroundSelectable, MinWidth, MinHeight, ColSpan, RowSpan, BorderType, "
    u"BorderColor, BorderColorDark, BorderColorLight, BarWidth, RefValue, Label, BeginDate, EndDate, Color, "
    u"FontName, Size, Bold, Italic, Underline, StrikeOut, FixedSize, ScaleWidthPct, ScaleHeightPct, Shape, "
    u"SizePts, Scaleable, Visibility, Vertices, PolylineSet, PolygonSet, StartPoint, EndPoint, Query, "
    u"BorderWidth, CellSpacing, CellPadding, SceneCenter, ZoomPct, PassThroughEvents, "
    u"IndependentViewingPlane, RecursionLimit, ScrollbarType, TabCaption, TabFont, TextFont, TextExtrusion, "
    u"LineSpacing, MouseMode, LegendMode, LegendPlacement, LegendType, ProjectionType, Zoom, Elevation, "
    u"Rotation, SupportOverrides, HideDataLabels, AxesLabels, DateTime, OpenPrice, HighPrice, LowPrice, "
    u"ClosePrice, ShowHigh, ShowLow, Volume, Close, Low, High, Open, ColorSeq, SwapAxes, PassOperator, "
    u"PassValue, AllFailHidden, HighlightFirstFail, FirstFailType, RowField, ValueField, ColumnField, "
    u"BaseDistance, BaseHeight, BaseShape, BaseWidth, BaseExtraSize, CellHeight, CellWidth, ColCount, "
    u"HasBase, MarkShape, MarkSize, RowCount, ReturnCode, ReturnMessage, QueryComplete, LowerThreshold, "
    u"UpperThreshold, LowerLimit, UpperLimit, AutoScaleLower, AutoScaleUpper, IntervalSettings, ShowLabels, "
    u"LabelInterval, MinorTickCount, ReverseScale, MinorTickInterval, LabelSpacing, MajorTickLen, "
    u"MinorTickLen, TicksInside, TicksOutside, LengthPct, OppositeSide, Scale, NumberFormat, "
    u"ItemScaleFactor, ItemSpacing, MinVisScaleFactor, MaxVisScaleFactor, LoopScaleFactor, LoopCount, "
    u"ItemHeight, FixedItemHeight, SpanHorizontally, ItemWidth, ColumnGutterWidth, RowGutterHeight, "
    u"VerticalGap, HorizontalGap, ChildIndent, InitialDisplayLevels, AutoExpand, ShowOpen, ShowClose, "
    u"ShowHighLow, SeparationPct, LabelDistance, WidthPct, LineStyle, FillStyle, LabelFont, LabelType, "
    u"HeightPct, ElevationPct, Clockwise, OffsetAngleDeg, DepthPct, Bevel, DonutHole, AutoStepPieHeights, "
    u"AutoStepSliceHeights, LightSource, Depth, ShowLegend, SortSlices, MultiSeries, ConnectionPt, "
    u"FromObject, ToObject, LabelPosPct, FromAttachment, ToAttachment, 3dLook, AttachPointStart, "
    u"AttachPointEnd, MinStubLenPts, Height, MinStubLength, Radius, AvoidLabelOverlap, Title, "
    u"TitleLocation, TitleDistance, TitleFont, Font, Text, Alignment, MultiLine, ScrollBars, AllowTabs, "
    u"Enabled, OptionList, ValueList, ValueList1, ValueList2, ValueList3, ValueList4, ValueList5, Value1, "
    u"Value2, Value3, Value4, Value5, Sort, MultipleSel, BkColor, Caption, Default, Image, ImageFocus, "
    u"ImageDown, ImageDisabled, RangeMin, RangeMax, LineSize, PageSize, ToolTipValue, ShowTicks, TickSide, "
    u"TickFrequency, Movie, StartPosition, StopPosition, AutoPlay, AutoSize, ShowVCRControls, "
    u"ContinuousPlay, GIFSource, XValue, YValue, SizeValue, BaseDepth, ClockMode, ShowStaticTime, "
    u"StaticTime, StartDate, DataLocator, WedgeValueField, WedgeLabelField, PlotAreaWidth, PlotAreaHeight, "
    u"PlotFrame, Document, ScaleToWindow, WidthToFit, HeightToFit, ClickZoomFactor, AllowAdHocJumps, "
    u"DataRefreshInterval, PasswordProtect, Address";

// Number given to the first name, "Style"; each later name takes the next number, so "Shadow" is
// 31636. Inserting or removing a name in the middle renumbers everything after it.
constexpr UINT kFirstPropertyName = 31635;
// The gap in the run. "BackgroundSelectable" lands on 31676 and the next name, "MinWidth", on
// 31678, so a lookup of 31677 finds nothing.
constexpr UINT kAbsentPropertyName = 31677;

// Pairs a number with a pointer to a string literal. The row owns nothing; the text is copied when
// the map is built.
struct Row {
    UINT id;
    const char16_t* text;
};

// Entries whose numbers follow no run. Order here does not affect lookup, but numbers must be
// unique, because a repeated one is dropped silently when the map is filled. Placeholders such as
// %1, %s and %d are stored as they stand, and "||" marks the end of a list.
const Row kRows[] = {
    {212, u"&%1 %2"},
    {234, u"Error: Donut holes are not available for beveled pies: resetting \\\"%s.DonutHole\\\" to False\""},
    {235, u"Error: Pie nesting is not available for beveled pies: resetting \\\"%s.MultiSeries\\\" to \\\"FirstOnly\\\""},
    {236, u"Error: Donut hole requires nested pies: resetting \\\"%s.MultiSeries\\\" to \\\"NestPies\\\""},
    {1007, u"Error: Unknown chart type '%1': cannot create '%2'"},
    {1008, u"Error: Chart type '%1' not supported: cannot create '%2'"},
    {1009, u"Error: Unknown data type '%1': cannot create '%2'"},
    {1010, u"Error: Data type '%1' not supported by chart: cannot create '%2'"},
    {1011, u"Error: Series type '%1' not supported by dataset type: cannot create '%2'"},
    {1012, u"Error: Point type '%1' not supported by series type: cannot create '%2'"},
    {1014, u"Error: Unknown axis type '%1': cannot create '%2'"},
    {1015, u"Error: Axis type '%1' not supported by chart: cannot create '%2'"},
    {12028, u"Error: Insufficient memory"},
    {15061, u"&Viewpoints..."},
    {15100, u"Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec||"},
    {15101, u"Q1|Q2|Q3|Q4||"},
    {15102, u"1Q%d|2Q%d|3Q%d|4Q%d||"},
    {15105, u"Solid|Dash|Dot|DashDot|DashDotDot|Null||"},
    {15106, u"Unfilled|Solid|Horizontal|Vertical|ForwardDiagonal|BackwardDiagonal|CrossHatch|DiagonalHatch|Gradient||"},
    {15110, u"FontName|Size|Bold|Italic|Underline|Shadow|StrikeOut|Color|FixedSize||"},
    {15115, u"Location|Width|Height||"},
    {15116, u"LowerLeft|LowerCenter|LowerRight|CenterLeft|Center|CenterRight|UpperLeft|UpperCenter|UpperRight||"},
    {15117, u"LowerLeft|LowerCenter|LowerRight|CenterLeft|Center|CenterRight|UpperLeft|UpperCenter|UpperRight|"
            u"BaselineLeft|BaselineCenter|BaselineRight||"},
    {15129, u"HollowCircle|HollowDiamond|HollowSquare|HollowTriangle|HollowTriangle2|HollowStar|HollowPlus|"
            u"SolidCircle|SolidDiamond|SolidSquare|SolidTriangle|SolidTriangle2|SolidStar|SolidPlus|Cross|Plus|"
            u"BoxCross|BoxPlus|3dCircle|3dDiamond|3dSquare|3dTriangle||"},
    {15144, u"Left|Right|Center||"},
    {15145, u"TopLeft|TopCenter|TopRight|LeftCenter|Center|RightCenter|BottomLeft|BottomCenter|BottomRight||"},
    {15146, u"Linear|Log||"},
    {15149, u"bmp|wmf||"},
    {15152, u"Top|Center|Bottom||"},
    {15153, u"Top|Left|Right|Bottom||"},
    {15154, u"Year|Quarter|Month|Week|Day|Hour|Minute|Second|Fraction||"},
    {15155, u"Fixed|AutoSet|AutoSetByZoom||"},
    {15158, u"SweptPointer|Triangle|Circle|Diamond||"},
    {15159, u"Style|Shadow|ShadowColor|Visible|Width||"},
    {30000, u"Copy item here.\nCopy Here"},
    {30001, u"Move item here.\nMove Here"},
    {30100, u"Center the display at the selected point\nSelect New Center"},
    {30101, u"Zoom in at specified point or area\nZoom in"},
    {30102, u"Zoom out\nZoom out"},
    {30104, u"Enter wormhole\nEnter wormhole"},
    {30105, u"Exit wormhole\nExit wormhole"},
    {30107, u"Reload data\nReload"},
    {30108, u"Cancel reload\nCancel"},
    {30109, u"Picks up the default selection tool\nSelection Tool"},
    {30110, u"View or edit the value of global parameters in the active runtime view\nRuntime Settings"},
    {30220, u"Jump to a new viewpoint\nJump To Viewpoint"},
    {30221, u"Restore default zoom\nRestore Zoom"},
    {30260, u"Pan\nPan"},
    {30261, u"Grab the canvas and drag it all around.\nGrab Canvas"},
    {57607, u"Print the active view\nPrint"},
    {57634, u"Copy the selection and place it on the clipboard"},
};

// Fills the map in two passes, first the explicit rows, then the property names numbered by
// counting. Both passes use emplace, which leaves an existing key alone, so a row given a number
// inside the property range would win over the name there.
std::map<UINT, std::u16string> Build() {
    std::map<UINT, std::u16string> table;
    for (const Row& row : kRows) table.emplace(row.id, row.text);
    // The view walks the literal without copying it. The separator must be exactly a comma and a
    // space: a missing space would fuse two names into one entry and move each later name down by
    // one number.
    std::u16string_view names(kPropertyNames);
    UINT id = kFirstPropertyName;
    while (!names.empty()) {
        // For the last name there is no separator and this is npos; substr then takes the whole
        // remainder.
        std::size_t comma = names.find(u", ");
        std::u16string_view name = names.substr(0, comma);
        // Steps over the gap before storing, so the name in hand goes to 31678 and is not lost.
        if (id == kAbsentPropertyName) ++id;
        table.emplace(id++, std::u16string(name));
        // Skips both separator characters. After the last name the view is set to empty, which
        // ends the loop; adding 2 to npos would wrap round to 1 instead.
        names = comma == std::u16string_view::npos ? std::u16string_view() : names.substr(comma + 2);
    }
    return table;
}

} // namespace

// The local static is built once, on the first call, even if several threads arrive together. The
// reference stays valid until static objects are destroyed at exit, and callers can only read
// through it.
const std::map<UINT, std::u16string>& Strings() {
    static const std::map<UINT, std::u16string> table = Build();
    return table;
}

// Returns a cached handle while it still has a module name, and otherwise finds or registers the
// module again. The lock covers the check and the registration together, so two threads entering
// here cannot both register. It is not recursive, so nothing called below may come back into this
// function on the same thread.
HINSTANCE Module() {
    static std::mutex lock;
    static HINSTANCE module = nullptr;
    std::lock_guard guard(lock);
    // An empty name is taken to mean that the cached handle no longer stands for a registered
    // module. The null test comes first so that a null handle is never passed to the name query.
    if (module == nullptr || vyk::mfc::ResourceModuleName(module).empty()) {
        // Looks for an existing module of this name before adding one, so a registration made
        // elsewhere is reused. The name must match the one used for registering.
        module = vyk::mfc::FindResourceModule("chartassets");
        // If this yields null, the null is returned and the next call tries again.
        if (module == nullptr) module = vyk::mfc::RegisterResourceModule("chartassets", Strings());
    }
    return module;
}

// Collects entries from left to right and stops at the first empty one. "Linear|Log||" gives
// "Linear" from 0 to 5 and "Log" from 7 to 9, then finds an empty entry at 11 and stops. An empty
// input, or one starting with "|", gives an empty vector.
std::vector<std::u16string> SplitList(const std::u16string& list) {
    std::vector<std::u16string> items;
    std::size_t start = 0;
    // Equality is allowed because a list ending in a single "|" leaves start at size(); substr
    // accepts that position and returns an empty string, which ends the loop below.
    while (start <= list.size()) {
        std::size_t bar = list.find(u'|', start);
        std::u16string item = list.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
        // Anything after an empty entry is ignored, so an entry in the middle of a list cannot be
        // blank.
        if (item.empty()) break;
        items.push_back(std::move(item));
        // A list without a closing "||" still keeps its last entry: "A|B" gives both.
        if (bar == std::u16string::npos) break;
        start = bar + 1;
    }
    return items;
}

} // namespace chartassets
