// Class registration and activation: ProgIDs and CLSIDs in HKEY_CLASSES_ROOT, CreateObject,
// GetObject and the running object table, and the entries a server library exports.
//
// Stands in for COM's activation (CoCreateInstance, CoGetClassObject, CLSIDFromProgID, the
// running object table) and for regsvr32's contract with a server. Registrations live in the
// machine folder's registry store; loaded libraries and the running object table live in this
// process (thread-safe). Deliberate differences from Windows: only in-process activation exists:
// a class activates through its InprocServer32 library (loaded with dlopen and kept loaded for
// the life of the process); LocalServer32 is written and read as data (the outside programs'
// stand-ins register their program path there while their objects activate in process). ProgIDs
// match without regard to case, as registry keys do.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/win32/module_path.h"
#include "platform/win32/types.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
#define ACTIVEOBJECT_STRONG 0x0
#define ACTIVEOBJECT_WEAK 0x1

namespace vyk::com {

struct IClassFactory : IUnknown {
    static constexpr IID kIid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

} // namespace vyk::com

using IClassFactory = vyk::com::IClassFactory;

// REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when the ProgID has no CLSID; *lpclsid untouched then.
HRESULT CLSIDFromProgID(std::string_view lpszProgID, CLSID* lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* lplpszProgID);
// Loads the class's InprocServer32 library and asks its DllGetClassObject. REGDB_E_CLASSNOTREG
// when the class has no InprocServer32, CO_E_DLLNOTFOUND when the library cannot be loaded,
// CO_E_ERRORINDLL when it lacks the entry.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// The running object table (this process). ACTIVEOBJECT_STRONG keeps a reference to the object
// until it is revoked; with ACTIVEOBJECT_WEAK the table keeps none, and the object must revoke its
// entry before it is destroyed.
HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD dwFlags, DWORD* pdwRegister);
HRESULT RevokeActiveObject(DWORD dwRegister, void* pvReserved);
HRESULT GetActiveObject(REFCLSID rclsid, void* pvReserved, IUnknown** ppunk);

// The server library's entries, as regsvr32 and activation call them.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
// A library whose DllRegisterServer also installs something (an add-in entering itself into its
// host program's start-up list) exports VykRegisterClasses as well, of the same type: it registers
// the library's classes alone, which is what `vykwin /regserver` asks of it.

namespace vyk::com {

// VB's CreateObject: raises error 429 ("ActiveX component can't create object") when the class
// is not registered or its library is missing, and the constructor's own error when the object
// cannot be made.
Object CreateObject(std::string_view progId);
// VB's GetObject(, progId): the running object of that class, else error 429.
// GetObject(pathName) with a path is not supported (error 432).
Object GetObject(std::string_view pathName, std::string_view progId = {});

// One creatable class of a server library.
struct ClassEntry {
    const char* clsid;        // "{...}"
    const char* progId;       // "Library.Class"
    const char* description;  // default value of the ProgID and CLSID keys
    HRESULT (*create)(IDispatch** ppObject);
    // For an outside program's stand-in: the program registered as LocalServer32 (a path
    // relative to the library's folder or absolute); null when there is none.
    const char* localServer = nullptr;
};

namespace detail {
// Keeps a constructor's error for the CreateObject that asked, on this thread.
void NoteConstructorError(const VbError& error);
} // namespace detail

// The create function of a class: a failing constructor's VbError reaches CreateObject's caller.
template <class T>
HRESULT CreateInstanceOf(IDispatch** ppObject) {
    try {
        ComPtr<T> object = MakeObject<T>();
        *ppObject = static_cast<IDispatch*>(object.Detach());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const VbError& e) {
        detail::NoteConstructorError(e);
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}
template <class T>
constexpr ClassEntry Class(const char* clsid, const char* progId, const char* description,
                           const char* localServer = nullptr) {
    return ClassEntry{clsid, progId, description, &CreateInstanceOf<T>, localServer};
}

// What a server library's entries do (the VYK_COM_SERVER macro calls these).
// Registration writes, in HKEY_CLASSES_ROOT: <ProgID> (default: description) and <ProgID>\CLSID;
// CLSID\{clsid} (default: description) with ProgID, InprocServer32 (the library's path,
// ThreadingModel "Apartment") and LocalServer32 when the entry has one. SELFREG_E_CLASS when a
// write fails. Unregistration removes those keys, and only when they still name this class.
// localServer, when given, is the program registered as LocalServer32 for every class (an
// outside program's stand-in registering itself with "/regserver": its classes still activate
// from modulePath, the library that holds them). Both paths are written absolute and canonical
// (no "." or ".." parts, symbolic links of the existing part resolved), so callers may compare
// them with a path of their own exactly.
HRESULT RegisterClasses(std::span<const ClassEntry> classes, const std::filesystem::path& modulePath,
                        const std::filesystem::path& localServer = {});
HRESULT UnregisterClasses(std::span<const ClassEntry> classes);
HRESULT GetClassObjectOf(std::span<const ClassEntry> classes, REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// S_OK when the module holding addressInModule has no live objects and no server locks.
HRESULT CanUnloadModule(const void* addressInModule);
// The install step of a server that installs nothing beyond its classes.
inline HRESULT NothingToInstall() { return S_OK; }

} // namespace vyk::com

// Defines a server library's four exported entries over its class list, e.g.
//   static const vyk::com::ClassEntry kClasses[] = {vyk::com::Class<Cancel>("{...}", "BvCAN.BvCancel", "...")};
//   VYK_COM_SERVER(kClasses)
// The entries find their own library through an anchor of internal linkage: the address of an
// exported entry would resolve to the first library exporting that name when several server
// libraries are loaded into one process, and a library would register another's path.
#define VYK_COM_SERVER(classes) VYK_COM_SERVER_INSTALLING(classes, vyk::com::NothingToInstall)

// The same for an outside program's stand-in that is installed by registering it: after its classes,
// `install` (HRESULT ()) makes what the program's own installer leaves on a machine, such as the
// settings keys under the current user that its add-ins look for. Unregistering leaves them, as
// uninstalling a program leaves the user's settings.
#define VYK_COM_SERVER_INSTALLING(classes, install)                                                      \
    namespace {                                                                                          \
    [[maybe_unused]] const char vykComServerModuleAnchor = 0;                                           \
    }                                                                                                    \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, \
                                                                                 LPVOID* ppv) {          \
        return vyk::com::GetClassObjectOf(classes, rclsid, riid, ppv);                                   \
    }                                                                                                    \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                        \
        return vyk::com::CanUnloadModule(&vykComServerModuleAnchor);                                     \
    }                                                                                                    \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                      \
        const HRESULT registered =                                                                       \
            vyk::com::RegisterClasses(classes, vyk::system::ModulePath(&vykComServerModuleAnchor));      \
        return FAILED(registered) ? registered : install();                                              \
    }                                                                                                    \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                    \
        return vyk::com::UnregisterClasses(classes);                                                     \
    }
