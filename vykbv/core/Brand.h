// The brand: which of the two names this copy of VykBv runs under, decided by its program file's
// name, and the brand-dependent texts (settings root, help files, the query product's names).
#pragma once

#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// True when the program file's name (without extension), upper-cased, is "VYKBV".
bool IsFirstBrand(const std::string& exeName);

// Sets SettingsRoot, OwnHelpFile, ProductHelpFile, ProductWindowClass and ProductExeName from
// g.AppEXEName.
void SetBrandSettings(Globals& g);

// The query product's automation class: multi-use or single-use, by brand.
std::string ProductProgId(const Globals& g, bool singleUse);

// The unattended export runner's class, by brand.
std::string ExportRunnerProgId(const Globals& g);

// "Vyk" in the first brand, "Zuv" in the second: the prefix of the brand's own component files.
std::string BrandFilePrefix(const Globals& g);

} // namespace vykbv
