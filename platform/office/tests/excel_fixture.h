// The fixture of the spreadsheet stand-in's tests: a fresh machine folder with the server
// registered, and helpers to write result files and read cells back.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/forms/Host.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/tests/automation_ref.h"
#include "platform/testing/machine_folder.h"

namespace vyk::office {

class ExcelTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        void* library = dlopen(EXCEL_SERVER_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        testing::ResetTestFacilities();
        // Every question the application asks must be one the test expects.
        previousHost_ = forms::SetHost(&host_);
    }
    void TearDown() override {
        testing::ResetTestFacilities();
        forms::SetHost(previousHost_);
        // Every application a test started ends with it, as a person would close it.
        for (auto& app : started_)
            if (!app.IsNothing()) vyk::com::ResumeNext([&] {
                app.Let("DisplayAlerts", false);
                app.Call("Quit");
            });
    }
    Ref Start() {
        started_.push_back(vyk::com::CreateObject("Excel.Application"));
        return started_.back();
    }
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        std::filesystem::path p = machine_.Path() / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::filesystem::path File(const std::string& name) const { return machine_.Path() / name; }

    std::vector<Ref> started_;
    forms::ScriptedHost host_;
    forms::Host* previousHost_ = nullptr;
};

// A result file as the query product exports it: headings, then rows; the code column has
// leading zeros.
inline std::string SalesResult() {
    return "Region,Code,Product,Amount\r\n"
           "West,007,Pens,30\r\n"
           "East,012,Ink,10\r\n"
           "North,003,Pads,5\r\n"
           "East,007,Pens,20\r\n"
           "West,012,Ink,15\r\n"
           "North,003,Pads,25\r\n"
           "East,003,Pads,40\r\n";
}

// The import the Excel export makes: the result file parsed by OpenText into a scratch workbook
// (column 2 as text), its region copied and pasted as values at A1 of the target sheet, the
// scratch workbook closed, the headings bold and the columns fitted. Returns the block's rows.
inline long ImportResult(const Ref& app, const std::filesystem::path& result, const std::string& sheet) {
    using vyk::com::Named;
    vyk::com::SafeArray info(VT_VARIANT, {{4, 1}, {2, 1}});
    for (LONG i = 1; i <= 4; ++i) {
        info.At({i, 1}) = vyk::com::Variant(static_cast<std::int32_t>(i));
        info.At({i, 2}) = vyk::com::Variant(static_cast<std::int32_t>(i == 2 ? 2 : 1));
    }
    app.Get("Sheets", sheet).Call("Select");
    Ref target = app.Get("ActiveWorkbook");
    const std::string targetName = CStr(target.Get("Name"));
    app.Get("Workbooks").Call("OpenText", Named("FileName", result.string()), Named("Origin", 2), Named("StartRow", 1),
                              Named("DataType", 1), Named("TextQualifier", 1), Named("Comma", true),
                              Named("Other", false), Named("FieldInfo", vyk::com::Variant(std::move(info))));
    const std::string file = result.filename().string();
    app.Get("Workbooks", file).Get("Sheets", file.substr(0, file.size() - 4)).Call("Activate");
    Ref region = app.Get("ActiveCell").Get("CurrentRegion");
    region.Call("Select");
    const long rows = CLng(region.Get("Rows").Get("Count"));
    const long cols = CLng(region.Get("Columns").Get("Count"));
    app.Get("Selection").Call("Copy");
    app.Get("Workbooks", targetName).Call("Activate");
    app.Get("Sheets", sheet).Get("Range", "A1").Call("Select");
    app.Get("Selection").Call("PasteSpecial", Named("Paste", -4163));
    app.Let("DisplayAlerts", false);
    app.Get("Workbooks", file).Call("Close", false);
    app.Let("DisplayAlerts", true);
    app.Get("Workbooks", targetName).Call("Activate");
    app.Get("Range", "A1").Call("Resize", 1, cols).Get("Font").Let("Bold", true);
    app.Get("Range", "A1").Get("CurrentRegion").Get("Columns").Call("AutoFit");
    return rows;
}

// The chart the Excel export draws: the source plotted on a temporary chart sheet by the chart
// wizard, its chart area copied and pasted at (row, col) of the sheet, the chart sheet deleted and
// the pasted chart titled. Returns the name the chart sheet had.
inline std::string ChartBesideData(const Ref& app, const Ref& source, const std::string& sheet, int row, int col,
                                   const std::string& title) {
    using vyk::com::Named;
    source.Call("Select");
    app.Get("Charts").Call("Add");
    Ref chart = app.Get("ActiveChart");
    chart.Call("ChartWizard");
    chart.Call("ChartWizard", Named("Gallery", 3), Named("Format", 1), Named("SeriesLabels", 1), Named("CategoryLabels", 1),
               Named("PlotBy", 2));
    chart.Call("ChartWizard", Named("valuetitle", "Amount"), Named("Categorytitle", "Region"));
    chart.Get("ChartArea").Call("Select");
    app.Get("Selection").Get("Border").Let("Weight", 2);
    app.Get("Selection").Get("Interior").Let("ColorIndex", 36);
    chart.Get("ChartArea").Call("Copy");
    const std::string chartSheet = CStr(app.Get("ActiveSheet").Get("Name"));
    app.Get("Worksheets", sheet).Call("Activate");
    app.Get("Cells", row, col).Call("Select");
    app.Get("ActiveSheet").Call("Paste");
    app.Let("DisplayAlerts", false);
    app.Get("Sheets", chartSheet).Call("Select");
    app.Get("ActiveWindow").Get("SelectedSheets").Call("Delete");
    app.Let("DisplayAlerts", true);
    Ref pasted = app.Get("ActiveChart");
    pasted.Call("ChartGroups", 1).Let("SubType", 1);
    pasted.Call("ChartWizard", Named("Title", title), Named("SeriesLabels", 1));
    return chartSheet;
}

} // namespace vyk::office
