// The brand test and the brand-dependent names.
#include "vykbv/core/Brand.h"

#include "vykbv/core/Text.h"

namespace vykbv {

// Compares the program file's name with one fixed text and picks the brand-dependent names from
// the result. Any other name, an empty one included, gives the second brand, so renaming the
// program file changes which settings root and automation classes are used.
bool IsFirstBrand(const std::string& exeName) { return text::UCase(exeName) == "VYKBV"; }

// g.AppEXEName must be set before this call. The functions below test that name afresh, so they do
// not depend on this one having run.
void SetBrandSettings(Globals& g) {
    if (IsFirstBrand(g.AppEXEName)) {
        g.SettingsRoot = "Software\\Harbek\\Vyk for Windows\\Brevona\\";
        g.OwnHelpFile = "\\Vyk_Bv.hlp";
        g.ProductHelpFile = "VykWIN.hlp";
        g.ProductWindowClass = "VykWin32 Class";
        g.ProductExeName = "VykWin.exe";
    } else {
        g.SettingsRoot = "Software\\Quillon Software\\Quillon Wendle\\Brevona\\";
        g.OwnHelpFile = "\\Zuv_Bv.hlp";
        g.ProductHelpFile = "Wendle.hlp";
        g.ProductWindowClass = "Wendle32 Class";
        g.ProductExeName = "Wendle.exe";
    }
}

std::string ProductProgId(const Globals& g, bool singleUse) {
    if (IsFirstBrand(g.AppEXEName)) return singleUse ? "VykWin.Interfacesu.8" : "VykWin.Interfacemu.8";
    return singleUse ? "Quillonwendle.Interfacesu.8" : "QuillonWendle.Interfacemu.8";
}

std::string ExportRunnerProgId(const Globals& g) {
    return IsFirstBrand(g.AppEXEName) ? "VykSIexe.VykExeRun" : "ZuvSIexe.VykExeRun";
}

std::string BrandFilePrefix(const Globals& g) { return IsFirstBrand(g.AppEXEName) ? "Vyk" : "Zuv"; }

} // namespace vykbv
