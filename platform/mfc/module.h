// Module state of the class library: the instance and resource handles and the modules' string tables.
//
// Stands in for the framework's module state and the resource section of a module. A module here
// is a handle registered by name (`RegisterResourceModule`) that carries a string table; the
// process's default resource module is what `AfxGetResourceHandle` returns (null until set, and
// then string loads with a null module find nothing). Strings are kept as UTF-16 and given out
// in both widths (8-bit as UTF-8). A resource library named on disk ("kvurc") is a text file
// "<name>.rc" of lines "<id><TAB><text>" (UTF-8; \t \n \r \\ escapes; '#' lines are comments and
// the line "@layout<TAB>rtl" marks right-to-left resources; a line
// "@resource<TAB><type><TAB><id><TAB><file>" adds a binary resource read from that file, named
// relative to the .rc file's folder), searched in the folders
// given to `AddResourcePath`, then the machine folder's "resources" subfolder.
// State: process-wide, guarded by a lock; safe across threads. Differences from Windows: no PE
// resources, no per-thread module state switching (AFX_MANAGE_STATE is a no-op).
#pragma once

#include "platform/win32/types.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE hInstance);

#define AFX_MANAGE_STATE(p)

// Binary resources of a module, found by type name and number. A resource's bytes live as long
// as its module is registered; LoadResource and LockResource hand out no copy.
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// lpName: MAKEINTRESOURCEA(id); lpType: the type's name ("BINARY", compared without regard to
// case). Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

namespace vyk::mfc {

// A new module with the given name and strings; the handle stays valid until UnregisterResourceModule.
HINSTANCE RegisterResourceModule(const std::string& name, std::map<UINT, std::u16string> strings = {});
// Adds or replaces one string of a registered module (text in UTF-8 or UTF-16).
void SetModuleString(HINSTANCE hModule, UINT nID, const std::u16string& text);
void SetModuleString(HINSTANCE hModule, UINT nID, const std::string& utf8);
// Adds or replaces one binary resource of a registered module.
void SetModuleResource(HINSTANCE hModule, const std::string& type, UINT nID, std::vector<unsigned char> bytes);
// Whether the module's resources are laid out right to left (its dialogs mirror, its texts are RTL).
void SetModuleRightToLeft(HINSTANCE hModule, bool bRightToLeft);
// A null module means the default resource module; unknown modules are left to right.
bool IsModuleRightToLeft(HINSTANCE hModule);
// Forgets the module; a default resource handle naming it is cleared.
void UnregisterResourceModule(HINSTANCE hModule);
// The registered module of that name (case-insensitive), or null.
HINSTANCE FindResourceModule(const std::string& name);
// The module's name, empty for an unknown handle.
std::string ResourceModuleName(HINSTANCE hModule);

// Resource library files: the registered module of that name, else "<name>.rc" from the search
// folders, loaded and registered once. Null when neither exists or the file cannot be read.
HINSTANCE LoadResourceLibrary(const std::string& name);
void AddResourcePath(const std::filesystem::path& folder);

} // namespace vyk::mfc
