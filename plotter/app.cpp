/*
 * Makes charts by numeric element type from a table of class objects that is filled on first use.
 * CreateChart checks the number, fetches the class object and lets it make the element, with a
 * message text for an unknown type, a type without a class object or a failed creation. The table
 * keeps one reference to each class object and callers get their own. ExitInstance gives the
 * table's references back, and the next lookup builds it anew.
 */
#include "plotter/app.h"

#include "plotter/chart.h"
#include "plotter/column.h"
#include "plotter/pie.h"

#include <new>
#include <string>

namespace {

// Types with a class object, in the order they are entered: the axes, then each chart with its
// data set, series and point.
constexpr int kRegisteredTypes[] = {
    ELEM_AXIS_XVALUE,    ELEM_AXIS_YVALUE,     ELEM_AXIS_ZVALUE,      ELEM_AXIS_XLABEL,     ELEM_AXIS_YLABEL,
    ELEM_PIE_CHART_2D,   ELEM_PIE_DATA_2D,     ELEM_PIE_SERIES_2D,    ELEM_PIE_SLICE_2D,    ELEM_PIE_CHART_3D,
    ELEM_PIE_DATA_3D,    ELEM_PIE_SERIES_3D,   ELEM_PIE_SLICE_3D,     ELEM_XYZCOL_CHART_3D, ELEM_XYZCOL_DATA_3D,
    ELEM_XYZCOL_SERIES_3D, ELEM_XYZCOL_POINT_3D,
};

// The first factory to answer non-null wins; null from the last one makes InitLookup fail.
LvElementCls* NewCls(int type) {
    if (LvElementCls* cls = NewAxisCls(type)) return cls;
    if (LvElementCls* cls = NewPieCls(type)) return cls;
    return NewColumnCls(type);
}

// A number that passes may still have no class object: CreateChart reports 1007 for one outside
// these ranges, 1008 for one inside that is not registered.
bool IsChartType(int type) { return (type >= 1 && type <= 6) || (type >= 101 && type <= 107); }

CStringW Decimal(int value) {
    std::string digits = std::to_string(value);
    return CStringW(std::u16string(digits.begin(), digits.end()));
}

} // namespace

LvPlotterApp& LvPlotterApp::GetLib() {
    static LvPlotterApp app;
    return app;
}

LvPlotterApp::~LvPlotterApp() { ExitInstance(); }

bool LvPlotterApp::InitLookup() {
    for (int type : kRegisteredTypes) {
        LvElementCls* cls = NewCls(type);
        if (cls == nullptr) return false;
        auto [it, added] = m_registry.emplace(static_cast<std::uint16_t>(type), cls);
        // After a failed pass the entries already made stay, so a repeated pass meets them again
        // and gives up the duplicate.
        if (!added) cls->Release();
    }
    m_registryBuilt = true;
    return true;
}

LvElementCls* LvPlotterApp::GetClassObject(int type) {
    if (!m_registryBuilt && !InitLookup()) return nullptr;
    // Keys are 16 bits wide: without this test 65537 would be cut down to 1 and find another type.
    if (type < 0 || type > 0xFFFF) return nullptr;
    auto it = m_registry.find(static_cast<std::uint16_t>(type));
    if (it == m_registry.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

bool LvPlotterApp::GetChartClasses(std::vector<LvChartCls*>& list) {
    if (!m_registryBuilt && !InitLookup()) return false;
    // Chart classes arrive in ascending order of type; axis, data, series and point classes fail
    // the cast.
    for (const auto& [type, cls] : m_registry)
        if (auto* chart = dynamic_cast<LvChartCls*>(cls)) {
            chart->AddRef();
            list.push_back(chart);
        }
    return true;
}

LvChartElem* LvPlotterApp::CreateChart(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    if (!IsChartType(type)) {
        if (error != nullptr) FormatString2(*error, 1007, Decimal(type), name);
        return nullptr;
    }
    LvElementCls* cls = GetClassObject(type);
    if (cls == nullptr) {
        if (error != nullptr) FormatString2(*error, 1008, Decimal(type), name);
        return nullptr;
    }
    LvElement* elem = cls->CreateElementNoThrow(name, canvas);
    // The lookup's reference is given back whether or not an element was made; the registry holds
    // its own.
    cls->Release();
    if (elem == nullptr) {
        if (error != nullptr) LvMessageText::LoadStringW(12028, *error);
        return nullptr;
    }
    if (auto* chart = dynamic_cast<LvChartElem*>(elem)) return chart;
    // A class object of a chart type that makes something else is no memory shortage: no message.
    elem->Release();
    return nullptr;
}

bool LvPlotterApp::FormatString1(CStringW& out, UINT id, const CStringW& insert) {
    return FormatString2(out, id, insert, CStringW());
}

bool LvPlotterApp::FormatString2(CStringW& out, UINT id, const CStringW& insert1, const CStringW& insert2) {
    CStringW text;
    if (!LvMessageText::LoadStringW(id, text)) return false;
    std::u16string source(text.GetString());
    std::u16string result;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // One pass over the message, so a "%1" inside an inserted text stays as it is. Other uses
        // of the percent sign, such as "%3" or one at the end, are copied unchanged.
        if (source[i] == u'%' && i + 1 < source.size() && (source[i + 1] == u'1' || source[i + 1] == u'2')) {
            result += source[i + 1] == u'1' ? insert1.GetString() : insert2.GetString();
            ++i;
        } else {
            result += source[i];
        }
    }
    out = CStringW(result);
    return true;
}

void LvPlotterApp::ExitInstance() {
    // The member is emptied before the first Release, so a second call, such as the destructor's,
    // finds nothing to release.
    std::map<std::uint16_t, LvElementCls*> registry;
    registry.swap(m_registry);
    for (auto& [type, cls] : registry) cls->Release();
    m_registryBuilt = false;
}
