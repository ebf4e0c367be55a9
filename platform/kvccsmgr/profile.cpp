// KVCCSMGR's profile entry points and bidirectional options over the profile store.
#include "platform/kvccsmgr/profile.h"

#include "platform/kvccsmgr/profile_store.h"

#include <atomic>
#include <mutex>

namespace {

// A scope passed as a small number (the MAKEINTRESOURCE convention) or as a name.
std::string ScopeName(LPCSTR lpszScope) {
    // By that convention values below 0x10000 are not string addresses and must not be
    // dereferenced: scope 3 becomes "#3", and a null scope becomes "#0".
    auto v = reinterpret_cast<std::uintptr_t>(lpszScope);
    if (v < 0x10000) {
        std::string name(1, '#');
        name += std::to_string(v);
        return name;
    }
    return lpszScope;
}

// The scope needs no check here, because ScopeName turns null into a name.
bool ValidNames(LPCSTR lpszSection, LPCSTR lpszKey) { return lpszSection != nullptr && lpszKey != nullptr; }

} // namespace

DWORD KVGetProfileDWORD(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, DWORD dwDefault, DWORD) {
    if (!ValidNames(lpszSection, lpszKey)) return dwDefault;
    try {
        auto v = vyk::kvccsmgr::ReadProfileValue(ScopeName(lpszScope), lpszSection, lpszKey);
        // A stored text counts as absent; it is not parsed into a number.
        if (!v || !v->isNumber) return dwDefault;
        return v->number;
    } catch (...) {
        return dwDefault;
    }
}

std::string KVGetProfileString(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, DWORD) {
    // Built ahead of the try block so that the early return and the catch can both use it; a null
    // default must not reach the std::string constructor.
    std::string fallback = lpszDefault != nullptr ? lpszDefault : "";
    if (!ValidNames(lpszSection, lpszKey)) return fallback;
    try {
        auto v = vyk::kvccsmgr::ReadProfileValue(ScopeName(lpszScope), lpszSection, lpszKey);
        if (!v || v->isNumber) return fallback;
        return v->text;
    } catch (...) {
        return fallback;
    }
}

BOOL KVWriteProfileDWORD(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, DWORD dwValue, DWORD) {
    if (!ValidNames(lpszSection, lpszKey)) return FALSE;
    try {
        vyk::kvccsmgr::ProfileValue v;
        v.isNumber = true;
        v.number = dwValue;
        return vyk::kvccsmgr::WriteProfileValue(ScopeName(lpszScope), lpszSection, lpszKey, v) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

BOOL KVWriteProfileString(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, DWORD) {
    if (!ValidNames(lpszSection, lpszKey)) return FALSE;
    try {
        // Null deletes the value, while an empty text is written as a value of its own.
        if (lpszValue == nullptr) {
            return vyk::kvccsmgr::DeleteProfileValue(ScopeName(lpszScope), lpszSection, lpszKey) ? TRUE : FALSE;
        }
        vyk::kvccsmgr::ProfileValue v;
        v.text = lpszValue;
        return vyk::kvccsmgr::WriteProfileValue(ScopeName(lpszScope), lpszSection, lpszKey, v) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

EBIDIOptions KVGetBiDiOptions(bool bRefresh) {
    static std::mutex lock;
    static bool known = false;
    static DWORD cached = BIDI_LTR;
    // Held across the store read, so threads that call together for the first time cause one read
    // and not several.
    std::lock_guard<std::mutex> guard(lock);
    if (bRefresh || !known) {
        // A failed read comes back as BIDI_LTR and is kept like a stored value until a call with
        // bRefresh.
        cached = KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "BiDi", "Options", BIDI_LTR, 0);
        known = true;
    }
    return static_cast<EBIDIOptions>(cached);
}
