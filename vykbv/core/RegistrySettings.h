// The one layer through which the program reads, writes, deletes and lists its registry keys and
// values. Every value it writes is REG_BINARY text in the ANSI code page without a NUL, the empty
// text stored as one blank; readers accept any type and cut at the first NUL. No operation raises
// or shows anything: reads give the empty text, writes and deletions return false.
//
// The operations share one current key (g.hCurrentKey): each opens it and closes it before it
// returns, except OpenRegKey, which leaves it open for the EnumRegValueNames call that must follow.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "vykbv/core/Globals.h"

namespace vyk::com {
class Variant;
}

namespace vykbv {

// Read and write access, as the program asks for keys it may change (KEY_READ | KEY_WRITE).
inline constexpr REGSAM kReadWriteAccess = 0x2001F;

// Mode 1: ReadRegValueOnce. Any other mode: the key is opened for reading and writing (so a key the
// user may only read reads as empty) and the value read in full.
std::string GetRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                        int mode = 0);
// Several values of one key read through one handle, each as GetRegValue (mode 0) reads it: the key
// opened for reading and writing, a value that is missing or a key that is not there reading as the
// empty text. Each read sees the store as it is then. Like GetRegValue, it closes the current key.
class RegValueReader {
public:
    RegValueReader(Globals& g, HKEY root, const std::string& keyPath);
    ~RegValueReader();
    RegValueReader(const RegValueReader&) = delete;
    RegValueReader& operator=(const RegValueReader&) = delete;
    std::string Get(const std::string& valueName) const;
    // False when the key could not be opened (every value then reads empty).
    bool Found() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};
// Opens the key for querying only and reads the value (in full; a REG_SZ terminator is dropped).
std::string ReadRegValueOnce(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName);
// Creates or opens the key and writes the value; an empty value becomes " ", in the caller's
// variable too. True when the write succeeded.
bool SaveRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                  std::string& value);
// For a caller that does not need the blank written back.
bool SaveRegValueText(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                      const std::string& value);
// Deletes a key without subkeys; false (nothing deleted) when it has subkeys or cannot be opened.
bool DeleteRegKey(Globals& g, HKEY root, const std::string& keyPath);
// False also when the value does not exist.
bool DeleteRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName);
// Opens an existing key for reading and writing as the current key; creates nothing.
bool OpenRegKey(Globals& g, HKEY root, const std::string& keyPath);
// Lists the current key's value names into `names` from index 0 (one element kept or made when
// the key has none), then closes the current key. Call right after a successful OpenRegKey.
void EnumRegValueNames(Globals& g, std::vector<std::string>& names);
// Lists subkey names beginning with `prefix` (case-sensitive; all when empty) into field 1 of
// g.RegEnumArray. True when the key has at least one subkey, matched or not. A key that cannot be
// opened gives false and leaves the table as it was.
bool EnumRegSubKeys(Globals& g, HKEY root, const std::string& keyPath, const std::string& prefix);
bool EnumUserRegSubKeys(Globals& g, const std::string& keyPath, const std::string& prefix);
// Every subkey name of a key of HKEY_CURRENT_USER, without touching the enumeration array.
std::vector<std::string> SubKeyNames(const std::string& keyPath);
// The number of subkeys of a key under HKEY_CURRENT_USER; -1 when it cannot be opened or read.
long SubKeyCount(const std::string& keyPath);
// Deletes a key of HKEY_CURRENT_USER with all its subkeys; failures are passed over.
void DeleteKeyTree(const std::string& keyPath);
void EnumAllRegSubKeys(Globals& g, HKEY root, const std::string& keyPath, const std::string& unused);

// The automation conversion to Boolean; false when the value does not convert.
bool VariantToBool(const vyk::com::Variant& value);
// The same for a stored text: "True"/"False" in any case and numbers convert, anything else is false.
bool VariantToBool(const std::string& value);

// True when the key exists (opened for querying only, so a read-only key counts too).
bool RegKeyExists(Globals& g, HKEY root, const std::string& keyPath);

// Closes the layer's current key when one is open.
void CloseCurrentKey(Globals& g);

// A value exactly as stored: its type and bytes. The favourites store moves and copies values this
// way, so a value another program wrote (another type, a NUL inside) arrives unchanged.
struct RawRegValue {
    DWORD type = REG_BINARY;
    std::string bytes;
};
bool GetRawRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                    RawRegValue& value);
bool SaveRawRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                     const RawRegValue& value);
// The stored value as text, read as GetRegValue reads it.
std::string RawRegValueText(const RawRegValue& value);

} // namespace vykbv
