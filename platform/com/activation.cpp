// Activation: ProgID and CLSID lookups, class objects from registered libraries, CreateObject,
// GetObject and the running object table.
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/class_store.h"

namespace {

using vyk::com::detail::ReadClassValue;

// Strips spaces and tabs from both ends, so registry texts with stray blanks still work as paths
// and CLSIDs. A text of blanks alone becomes empty in the loop, find_first_not_of then gives npos,
// and the check below keeps substr from throwing on it.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

// A strong entry holds a reference; a weak one only points at its object, which revokes it before it
// goes (objects register from their apartment's thread, and are released there, so no other thread
// sees an entry whose object is already being destroyed).
struct RunningObject {
    // Not unique in the table: the same class may be registered several times, each time under its
    // own cookie.
    CLSID clsid;
    vyk::com::UnknownPtr held;
    // Set for strong and weak entries alike, so a lookup reads this pointer and need not know
    // which kind it found.
    IUnknown* object = nullptr;
};

struct RunningObjects {
    std::mutex mutex;
    DWORD next = 1;
    std::map<DWORD, RunningObject> table;
};

RunningObjects& Rot() {
    static RunningObjects* rot = new RunningObjects; // objects in it may outlive static destruction
    return *rot;
}

} // namespace

// Looks for ProgID\CLSID first, then follows CurVer one step and tries again there. A CurVer key
// of that second ProgID is not followed.
HRESULT CLSIDFromProgID(std::string_view lpszProgID, CLSID* lpclsid) {
    if (!lpclsid) return E_INVALIDARG;
    if (lpszProgID.empty()) return CO_E_CLASSSTRING;
    try {
        std::string progId(lpszProgID);
        auto text = ReadClassValue(progId + "\\CLSID");
        if (!text) {
            // A version-independent ProgID names its current version.
            if (auto cur = ReadClassValue(progId + "\\CurVer"))
                text = ReadClassValue(Trimmed(*cur) + "\\CLSID");
        }
        if (!text) return CO_E_CLASSSTRING;
        CLSID clsid;
        // Parsing goes into a local, so the caller's CLSID stays as it was when the stored text is
        // malformed.
        if (FAILED(CLSIDFromString(Trimmed(*text), &clsid))) return CO_E_CLASSSTRING;
        *lpclsid = clsid;
        return S_OK;
    } catch (...) {
        // Exceptions, for instance from building the key strings, must not cross an HRESULT
        // interface, so they end here as an error code.
        return REGDB_E_READREGDB;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    try {
        auto text = ReadClassValue("CLSID\\" + StringFromGUID(clsid) + "\\ProgID");
        if (!text) return REGDB_E_CLASSNOTREG;
        *lplpszProgID = Trimmed(*text);
        return S_OK;
    } catch (...) {
        return REGDB_E_READREGDB;
    }
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, LPVOID* ppv) {
    (void)pvReserved;
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Either server flag is enough, and both lead to the InprocServer32 library.
    // CLSCTX_INPROC_HANDLER alone is refused: 0x2 shares no bit with 0x1 | 0x4.
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return REGDB_E_CLASSNOTREG;
    try {
        auto path = ReadClassValue("CLSID\\" + StringFromGUID(rclsid) + "\\InprocServer32");
        if (!path || Trimmed(*path).empty()) return REGDB_E_CLASSNOTREG;
        std::string error;
        void* library = vyk::com::detail::LoadServerLibrary(Trimmed(*path), &error);
        if (!library) return CO_E_DLLNOTFOUND;
        // The lookup goes through this library's own handle because every server exports the same
        // entry name; a process-wide search could find another server's.
        auto entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
        if (!entry) return CO_E_ERRORINDLL;
        return entry(rclsid, riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return REGDB_E_READREGDB;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    vyk::com::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::kIid, factory.put_void());
    if (FAILED(hr)) return hr;
    // A server may report success and still hand back no factory; without this check the next line
    // would call through null.
    if (!factory) return CO_E_ERRORINDLL;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

// Hands out a new cookie on each call, even for an object or class already in the table. The
// caller needs the cookie to revoke the entry later.
HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD dwFlags, DWORD* pdwRegister) {
    if (!punk || !pdwRegister) return E_INVALIDARG;
    RunningObjects& rot = Rot();
    std::lock_guard lock(rot.mutex);
    DWORD cookie = rot.next++;
    RunningObject entry{rclsid, {}, punk};
    if (!(dwFlags & ACTIVEOBJECT_WEAK)) entry.held = vyk::com::UnknownPtr(punk);
    rot.table.emplace(cookie, std::move(entry));
    *pdwRegister = cookie;
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD dwRegister, void* pvReserved) {
    (void)pvReserved;
    vyk::com::UnknownPtr released; // released after the lock: its destructor may use the table
    RunningObjects& rot = Rot();
    // Locals are destroyed in reverse order, so this lock is given up before the reference above
    // is dropped. Swapping the two declarations would run the object's destructor with the mutex
    // held, and a revoke from there would lock it twice.
    std::lock_guard lock(rot.mutex);
    auto it = rot.table.find(dwRegister);
    // An unknown cookie ends here, and so does one that was already revoked.
    if (it == rot.table.end()) return E_INVALIDARG;
    released = std::move(it->second.held);
    rot.table.erase(it);
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID rclsid, void* pvReserved, IUnknown** ppunk) {
    (void)pvReserved;
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    RunningObjects& rot = Rot();
    std::lock_guard lock(rot.mutex);
    // The map is ordered by cookie, so with several entries for a class the lowest cookie wins.
    // AddRef happens under the lock; otherwise another thread could revoke the entry and drop the
    // last reference before the caller had its own.
    for (auto& [cookie, entry] : rot.table)
        if (entry.clsid == rclsid) {
            *ppunk = entry.object;
            (*ppunk)->AddRef();
            return S_OK;
        }
    return MK_E_UNAVAILABLE;
}

namespace vyk::com {

Object CreateObject(std::string_view progId) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    DispatchPtr object;
    // Clears an error left on this thread by an earlier creation that did not collect it, so that
    // it is not blamed on this class.
    detail::TakeConstructorError();
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IDispatch::kIid, object.put_void());
    // Comes before the HRESULT check because CreateInstanceOf turns a constructor's VbError into a
    // bare E_FAIL; the number and text survive only in the noted error.
    if (auto constructorError = detail::TakeConstructorError()) throw *constructorError;
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    if (!object) RaiseVbError(vbErrCantCreateObject);
    return Object(std::move(object));
}

Object GetObject(std::string_view pathName, std::string_view progId) {
    if (!pathName.empty()) RaiseVbError(vbErrFileOrClass);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    UnknownPtr running;
    hr = GetActiveObject(clsid, nullptr, running.put());
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    DispatchPtr disp;
    // The table holds plain IUnknown pointers, so a running object without IDispatch is found but
    // cannot be used late bound, and raises an error.
    if (FAILED(running->QueryInterface(IDispatch::kIid, disp.put_void()))) RaiseVbError(vbErrCantCreateObject);
    return Object(std::move(disp));
}

} // namespace vyk::com
