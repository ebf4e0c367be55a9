// Global variables, prompted variable values and remembered values handed to the query product.
#include "vykbv/execution/RunVariables.h"

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::ByRef;

} // namespace

// Sends each filled row of the grid to the product, name from column 1 and value from column 2.
// Row 0 is skipped, and a grid with fewer than three columns sends nothing. A row that fails is
// reported and the loop goes on, so one bad variable does not keep the later ones from being set.
void SetGlobalVariables(Globals& g, frmTabProp& dialog, const std::string&, const vyk::com::Object& product, bool) {
    const forms::FlexGrid& grid = dialog.MSFlexGrid2;
    if (grid.Rows() <= 1 || grid.Cols() < 3) return;
    for (int row = 1; row < grid.Rows(); ++row) {
        const std::string shownName = grid.TextMatrix(row, 1);
        std::string value = grid.TextMatrix(row, 2);
        if (shownName.empty() || value.empty()) continue;
        // Only one leading ampersand is dropped: "&REGION" is sent as "REGION", while shownName
        // keeps the ampersand for the error message.
        std::string name = shownName[0] == '&' ? shownName.substr(1) : shownName;
        long result = -1;
        try {
            result = ::CLng(product.Call("SetGlobalVariable", ByRef(name), ByRef(value)));
        } catch (const vyk::com::VbError&) {
            result = -1;
        }
        // The value is read from the grid again because the local copy went to the product by
        // reference and may have been changed there.
        if (result != 0) ReportGlobalVariableError(g, shownName, grid.TextMatrix(row, 2), run::LastErrorString(product));
    }
}

void ReportGlobalVariableError(Globals& g, const std::string& name, const std::string& value,
                               const std::string& productError) {
    std::string message = InsertStrings({name, value, productError}, LoadResString(41102));
    bool noBox = true;
    std::string header;
    ShowErrorMessage(g, vyk::com::Variant(), message, noBox, false, header, 0, false, false);
}

// Returns true once the product has accepted every prompted value, and at once when there are
// none. On false the query has been closed and rolled back here, so the caller must not go on with
// queryHandle.
bool SetReportVariables(Globals& g, frmTabProp& dialog, const vyk::com::Object& product, std::int16_t queryHandle) {
    const std::size_t rows = g.PromptedVariables.size();
    std::string header;
    try {
        for (std::size_t r = 0; r < rows; ++r) {
            std::string value = g.PromptedVariables[r][1];
            std::int16_t handle = queryHandle;
            long result = -1;
            if (!g.bStaticQuery) {
                std::string name = g.PromptedVariables[r][0];
                result = ::CLng(product.Call("SetVariable", ByRef(handle), ByRef(name), ByRef(value)));
            } else if (g.LocalQueryHeader.StaticSQL) {
                // Guards the Vars access below: with two described variables and three prompted
                // rows, r = 2 throws after rows 0 and 1 were handed over, and the handler below
                // closes the query and rolls back.
                if (r >= g.LocalQueryHeader.Vars.size())
                    throw vyk::com::VbError(9, "The local query file describes no host variable " +
                                                   std::to_string(r) + ".", "RunVariables");
                std::int16_t type = g.LocalQueryHeader.Vars[r].Type;
                result = ::CLng(product.Call("AddHostVariable", ByRef(handle), ByRef(type), ByRef(value)));
            } else {
                std::int16_t index = static_cast<std::int16_t>(r);
                result = ::CLng(product.Call("SetHostVariable", ByRef(handle), ByRef(index), ByRef(value)));
            }
            if (CheckCancelFlag(g, product) || result != 0) {
                // The product's error text is fetched before Close and rollback, so it describes
                // the failed call and not the cleanup.
                std::string message = LoadResString(19012) + "\r" + run::LastErrorString(product);
                bool noBox = dialog.bSurpressAllErrorMessages;
                ShowErrorMessage(g, vyk::com::Variant(product), message, noBox, false, header, 0, false, false);
                run::Quietly(product, "Close", queryHandle);
                run::Quietly(product, "rollback");
                return false;
            }
            // Reached only after the product took this value. rows - 1 cannot wrap around, since
            // the loop body needs at least one row.
            StoreVariableValues(g, r, rows - 1);
        }
        return true;
    } catch (const vyk::com::VbError& e) {
        std::string message = InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130)) + "\r" +
                              e.Description() + "\r" + run::LastErrorString(product);
        run::Quietly(product, "Close", queryHandle);
        // The query's unit of work is ended here too, as on every other way out.
        run::Quietly(product, "rollback");
        bool noBox = dialog.bSurpressAllErrorMessages;
        ShowErrorMessage(g, vyk::com::Variant(product), message, noBox, false, header, 0, false, false);
        return false;
    }
}

// Updates the first stored row with the same name, or appends one.
void StoreVariableValues(Globals& g, std::size_t row, std::size_t lastRow) {
    if (row >= g.PromptedVariables.size()) return;
    const PromptedVariableRow& prompted = g.PromptedVariables[row];
    if (!g.StoredVariables.empty()) {
        bool found = false;
        for (StoredVariableRow& stored : g.StoredVariables) {
            if (stored[0] != prompted[0]) continue;
            stored[1] = prompted[1];
            found = true;
            break;
        }
        if (!found) g.StoredVariables.push_back(StoredVariableRow{prompted[0], prompted[1]});
    } else {
        // An empty store is filled with all prompted rows at once: with three rows, the call for
        // row 0 copies rows 0 to 2, and the calls for rows 1 and 2 then find their names and
        // rewrite them.
        for (std::size_t r = 0; r <= lastRow && r < g.PromptedVariables.size(); ++r)
            g.StoredVariables.push_back(StoredVariableRow{g.PromptedVariables[r][0], g.PromptedVariables[r][1]});
        g.bStoredVariablesLoaded = true;
    }
    // Runs on every call, so values accepted before a later variable fails have already been
    // passed on for saving.
    if (g.MainWindow != nullptr) g.MainWindow->SaveVariablesInReg();
}

} // namespace vykbv
