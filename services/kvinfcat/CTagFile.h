// The catalogue tag file: the entries the catalogue export writes (object types, programs, the
// server, its groups, objects and object files, and their relations) and the four icon files that
// go with them.
//
// Entries are filled from their templates; every value inserted into a template is escaped by the
// catalogue's tag-language rules (platform/ostrelapi/tag_syntax.h), so a name holding parentheses,
// quotes or line ends is read back by the catalogue as written and cannot start a statement of
// its own. Lines end in CR LF, as the text-mode file of the catalogue's Windows importers has them.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vyk::kvinfcat {

inline constexpr std::int16_t kProcedureKind = 0x200;
inline constexpr std::int16_t kFormKind = 0x400;
inline constexpr std::int16_t kQueryKind = 0x800;

bool IsObjectKind(std::int16_t kind);

// Writes the entries of one export member's call into an open file, numbering them from 1. Each
// Write... gives false at the first entry that fails (a string missing from the resource library
// or a write that did not take); the entries before it stay in the file.
class CTagFile {
public:
    CTagFile(std::FILE* file, HINSTANCE resources, std::string serverName);

    // Every object type with its programs (25 entries).
    bool WriteAllTypes();
    // One object of a kind (IsObjectKind); qualifiedName is owner "." name, or a name alone.
    bool WriteObject(const std::string& qualifiedName, std::int16_t kind, bool types, bool server, bool relation);
    // The entries before the objects of a mass export (19 entries).
    bool WriteMassPrelude();
    // One query, form or procedure file, chosen by its extension.
    bool WriteExternalObject(const std::string& path);

    int EntriesWritten() const { return m_nEntry - 1; }

private:
    bool WriteTypeGroup(const char* type);
    bool WriteServerInstance();
    bool WriteGroupInstance(std::int16_t kind);
    bool Write(const std::string& templ, std::initializer_list<std::string> values);
    bool Load(UINT nID, std::string& text) const;

    std::FILE* m_pFile;
    HINSTANCE m_hResources;
    std::string m_strServer;
    int m_nEntry = 1;
};

// The four icon files (vyk.ico, vykqry.ico, vykform.ico, vykproc.ico) into folder, which is used
// as given with each name appended (so it ends with a separator, or is empty for the current
// folder). False at the first icon that cannot be found or written; files made so far stay.
bool WriteIconFiles(HINSTANCE resources, const std::string& folder);
// Removes the four names from folder, ignoring failures.
void DeleteIconFiles(const std::string& folder);

} // namespace vyk::kvinfcat
