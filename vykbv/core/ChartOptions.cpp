// Reading the favourite's chart choices into the chart text sCharting or the chart options dialog.
#include "vykbv/core/ChartOptions.h"

#include "platform/com/conversions.h"
#include "platform/com/variant.h"
#include "platform/com/vberror.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/OptionButton.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Turns a favourite's stored chart values into one of two results. Without fill they are joined
// into a comma-separated text and the dialog is not touched. With fill they are set in the
// dialog's controls and the returned text is empty. Stored columns that do not fit columnCount
// bring a message and the dialog's default values instead.
bool IsNumericText(const std::string& s) { return ::IsNumeric(vyk::com::Variant(s)); }

// Text that is not numeric gives 0, and so does a number such as "40000", for which CInt raises an
// overflow error.
std::int16_t Number(const std::string& s) {
    if (!IsNumericText(s)) return 0;
    try {
        return ::CInt(vyk::com::Variant(s));
    } catch (const vyk::com::VbError&) {
        return 0; // numeric but beyond a 16-bit number
    }
}

template <class T>
T& ControlOf(forms::Form& dialog, const char* name, int index = -1) {
    T* control = dynamic_cast<T*>(dialog.FindControl(name, index));
    // A control of another type than T also ends here, so callers can use the reference untested.
    if (control == nullptr) vyk::com::RaiseVbError(340, std::string("Control array element '") + name + "' doesn't exist");
    return *control;
}

void ApplyDefaults(Globals& g, ChartOptionsDialog& dialog) {
    MsgBox(LoadResString(41024), g.MsgBoxRtlFlags | vbInformation, g.AppTitle);
    dialog.SetUpDefaultValues();
}

} // namespace

std::string LoadChartOptions(Globals& g, ChartOptionsDialog* dialog, const std::string& favoriteKey, bool fill,
                             std::int16_t columnCount) {
    const std::string key = FavoriteKeyPath(g, favoriteKey);
    const auto value = [&](const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, key, name); };
    const std::string data = value("ChartOptData");
    if (!fill) {
        if (!IsNumericText(data)) return std::string();
        std::string spec = data;
        for (const char* name : {"ChartOptCalc", "ChartChkChart", "ChartCmbChart"}) spec += "," + value(name);
        // A fixed 0 takes the fifth of eight places: stored values 2, 1, 1, 3 and columns 1, 2, 0
        // give "2,1,1,3,0,1,2,0".
        spec += ",0";
        for (const char* name : {"ChartCmbCol11", "ChartCmbCol12", "ChartCmbCol13"}) spec += "," + value(name);
        return spec;
    }
    if (dialog == nullptr) return std::string();
    const std::int16_t kind = Number(data);
    // Kinds above 1 need two columns and kind 1 needs one, so kind 2 with columnCount 1 falls back
    // to the defaults before a control is changed.
    if ((kind > 1 && columnCount < 2) || (kind == 1 && columnCount < 1)) {
        ApplyDefaults(g, *dialog);
        return std::string();
    }
    ControlOf<forms::OptionButton>(*dialog, "optData", kind).SetValue(true);
    ControlOf<forms::OptionButton>(*dialog, "optCalcMethod", Number(value("ChartOptCalc"))).SetValue(true);
    ControlOf<forms::CheckBox>(*dialog, "chkDisplayChart").SetValue(Number(value("ChartChkChart")));
    ControlOf<forms::ComboBox>(*dialog, "cmbChart").SetListIndex(Number(value("ChartCmbChart")));
    int item = 0;
    for (const char* name : {"ChartCmbCol11", "ChartCmbCol12", "ChartCmbCol13"}) {
        const std::int16_t column = Number(value(name));
        // A column equal to columnCount is still accepted: with three columns 3 passes and 4
        // resets the dialog, though earlier controls have been set by then.
        if (column > columnCount) {
            ApplyDefaults(g, *dialog);
            return std::string();
        }
        ControlOf<forms::ComboBox>(*dialog, "cmbCol1", item++).SetListIndex(column);
    }
    return std::string();
}

} // namespace vykbv
