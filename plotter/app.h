// The chart server's application object: the registry of class objects by element type, chart
// creation with its failure messages, and the library's message formatting.
#pragma once

#include "plotter/elementcls.h"

#include <map>
#include <vector>

class LvChartElem;

class LvPlotterApp {
public:
    static LvPlotterApp& GetLib();

    // A chart with one reference for the caller, or null; the reason goes to error when given.
    LvChartElem* CreateChart(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error);
    // With a reference added for the caller, or null.
    LvElementCls* GetClassObject(int type);
    // Appends every registered chart class object, each with a reference added; false when the
    // registry cannot be built.
    bool GetChartClasses(std::vector<LvChartCls*>& list);

    // Message id with %1 (and %2) replaced; false (out untouched) when the message is missing.
    static bool FormatString1(CStringW& out, UINT id, const CStringW& insert);
    static bool FormatString2(CStringW& out, UINT id, const CStringW& insert1, const CStringW& insert2);

    // Releases every class object; elements still alive keep theirs.
    void ExitInstance();

protected:
    bool InitLookup();

private:
    LvPlotterApp() = default;
    ~LvPlotterApp();

    std::map<std::uint16_t, LvElementCls*> m_registry;
    bool m_registryBuilt = false;
};
