// Entering the Excel add-in into every installed Excel version's start-up list and taking it out.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace kvexcel {

inline constexpr int kFirstExcelVersion = 7;
inline constexpr int kLastExcelVersion = 15;

// The keys of one Excel version under the current user.
std::string OptionsKey(int version);
std::string AddInManagerKey(int version);
std::string InstallationMarkerKey(int version);

// "/R \"<folder>kvexcel.xll\"" for the add-in file in `folder` (ending in a separator).
std::string LoadCommand(const std::string& folder);

// One version; a version whose options key is missing is skipped. ERROR_SUCCESS or the registry's
// error code, which ends that version's step.
LONG InstallVersion(int version, const std::string& loadCommand);
LONG UninstallVersion(int version);

// Takes the add-in's buttons off Excel's toolbars through the object model of that class (the
// older {00020841-...} or the newer {00024500-...}), started as a local server and ended again;
// a class that is not registered is passed over (S_OK). The first failure's code otherwise.
HRESULT RemoveButtons(const char* classId, bool newerModel);
inline constexpr char kOlderExcelClass[] = "{00020841-0000-0000-C000-000000000046}";
inline constexpr char kNewerExcelClass[] = "{00024500-0000-0000-C000-000000000046}";

} // namespace kvexcel
