// The demo's setup step and its report: makes the sample favourites of the run-list demo in the
// machine folder ($VYK_HOME) the way the program's new-favourite commands write them, and prints
// where each run of the history put its output.
//
// Usage: vyk_demo_favourites setup OUTPUT_FOLDER LOCAL_QUERY_FILE DATED_QUERY_FILE
//        vyk_demo_favourites history [SINCE]   (SINCE: a yyyyMMddhhmmss stamp; earlier runs are left out)
//        vyk_demo_favourites remembered NAME   (the value the last run passed for a variable)
#include <cstdio>
#include <string>

#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace {

using vykbv::Globals;

struct Favourite {
    const char* description;
    const char* query;      // catalogue object, or empty for a local query file
    const char* outputFile; // file name in the output folder
    bool dated = false;     // the local query whose variable is a calculated date
    const char* application = "NotePad";
    // Grouping and chart choices as the charting options dialog stores them (ChartOptData,
    // ChartOptCalc, ChartChkChart, ChartCmbChart, ChartCmbCol11 .. 13), or none.
    const char* chart[7] = {};
};

// The run list (examples/demo/reports.VKS) names these by their descriptions.
constexpr Favourite kFavourites[] = {
    {"Customers in Haifa", "Q.CUSTOMERS_IN_CITY", "customers_in_haifa.txt"},
    {"Lost orders", "Q.NO_ORDERS", "lost_orders.txt"},
    {"Top customers (local query)", "", "top_customers.txt"},
    {"Orders before last month", "", "orders_before_last_month.txt", true},
    // The report's rows as a workbook, through the export runner and the Excel export object.
    {"Sales by category in Excel", "Q.SALES_BY_CATEGORY", "sales_by_category.xls", false, "Excel"},
    // Excel's own subtotals of the credit limits by city (grouping kind 1) and a column chart.
    {"Credit limits by city in Excel", "Q.CUSTOMER_LIST", "credit_by_city.xls", false, "Excel", {"1", "0", "1", "7", "2", "3", "-1"}},
    // A Sprelli document of the sales with a bar chart of the value by category (no grouping).
    {"Sales chart in Sprelli", "Q.SALES_BY_CATEGORY", "sales_chart.spr", false, "Sprelli", {"0", "0", "1", "1", "2", "0", "-1"}},
};

// The first day of the previous month, in the layout "yyyymmdd" with the separator "-".
constexpr const char* kFirstOfLastMonth = "7||-||0||0||1||2||0||0||0";

bool Put(Globals& g, const std::string& key, const std::string& name, const std::string& value) {
    return vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, vykbv::FavoriteKeyPath(g, key), name, value);
}

bool AlreadyListed(Globals& g, const std::string& description) {
    for (const std::string& key : vykbv::ReadChildList(g, "FAV"))
        if (vykbv::GetRegValue(g, HKEY_CURRENT_USER, vykbv::FavoriteKeyPath(g, key), "Description") == description)
            return true;
    return false;
}

int Setup(Globals& g, const std::string& outputFolder, const std::string& topQuery, const std::string& datedQuery) {
    for (const Favourite& f : kFavourites) {
        if (AlreadyListed(g, f.description)) continue;
        const std::string key = vykbv::NewFavoriteKey(g);
        std::string application = f.application;
        const std::string& localQuery = f.dated ? datedQuery : topQuery;
        // A local query report names its file as its object too, as the local-query command makes it.
        const std::string object = *f.query == '\0' ? localQuery : std::string(f.query);
        if (!vykbv::CreateFavoriteEntry(g, "SAMPLE", application, key, f.description, object, false, false, false, "",
                                        true))
            return 1;
        bool ok = true;
        if (*f.query == '\0') ok = ok && Put(g, key, "LocalQuery", localQuery);
        // Every report writes its own file in the output folder, replacing an earlier one.
        ok = ok && Put(g, key, "bUseFile", "1") && Put(g, key, "FileLocation", outputFolder + "/" + f.outputFile) &&
             Put(g, key, "OverWrite", "1") && Put(g, key, "bViewFile", "0");
        // The city is a stored, hidden variable value, so the unattended run asks nobody.
        if (std::string(f.query) == "Q.CUSTOMERS_IN_CITY")
            ok = ok && Put(g, key, "VarName1", "&CITY\n\nHaifa") && Put(g, key, "VarHide1", "1");
        // The date is worked out by the run itself, from the stored rule.
        if (f.dated)
            ok = ok && Put(g, key, "VarName1", "&SINCE\n\n<Calculated Date>") && Put(g, key, "VarHide1", "1") &&
                 Put(g, key, "VarX1", kFirstOfLastMonth);
        // A spreadsheet gets the result's data, not the formatted report text.
        if (std::string(f.application) != "NotePad") ok = ok && Put(g, key, "UseForm", "2");
        if (f.chart[0]) {
            static const char* const kNames[] = {"ChartOptData", "ChartOptCalc", "ChartChkChart", "ChartCmbChart",
                                                 "ChartCmbCol11", "ChartCmbCol12", "ChartCmbCol13"};
            for (int i = 0; i < 7; ++i) ok = ok && Put(g, key, kNames[i], f.chart[i]);
        }
        if (!ok || !vykbv::AppendChildKey(g, "FAV", key)) return 1;
        std::printf("favourite %s: %s\n", key.c_str(), f.description);
    }
    return 0;
}

int History(Globals& g, const std::string& since) {
    const std::string root = g.SettingsRoot + "ReportsRun";
    if (!vykbv::EnumUserRegSubKeys(g, root, "")) {
        std::printf("no runs recorded\n");
        return 0;
    }
    for (const vykbv::RegEnumRow& row : g.RegEnumArray) {
        if (row[1].empty() || row[1] < since) continue;
        const std::string path = root + "\\" + row[1];
        auto value = [&](const char* name) { return vykbv::GetRegValue(g, HKEY_CURRENT_USER, path, name); };
        const std::string location = value("Location");
        std::printf("%s  %-30s -> %s\n", value("Date").c_str(), value("ReportName").c_str(),
                    location.empty() || location == " " ? "(no output file)" : location.c_str());
    }
    return 0;
}

int Remembered(Globals& g, const std::string& name) {
    const std::string value = vykbv::GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", name);
    std::printf("%s = %s\n", name.c_str(), value.empty() ? "(none)" : value.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Globals g;
    g.AppEXEName = "vykbv"; // the first brand's settings root, as the program itself uses
    vykbv::SetBrandSettings(g);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "setup" && argc == 5) return Setup(g, argv[2], argv[3], argv[4]);
    if (command == "remembered" && argc == 3) return Remembered(g, argv[2]);
    if (command == "history" && argc <= 3) return History(g, argc == 3 ? argv[2] : "");
    std::fprintf(stderr, "usage: %s setup OUTPUT_FOLDER LOCAL_QUERY_FILE DATED_QUERY_FILE | history [SINCE] | remembered NAME\n", argv[0]);
    return 2;
}
