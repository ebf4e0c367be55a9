// CObject, the root of the class-library object model, with run-time class information.
//
// Stands in for the framework's object root: run-time class descriptors (`CRuntimeClass`),
// `IsKindOf`, dynamic creation and the declare/implement macros. State: each descriptor is a
// static object of its class; the by-name lookup table is process-wide and guarded by a lock, so
// descriptors may register from any thread. Differences from Windows: no diagnostic-memory
// tracking; `AssertValid` and `Dump` exist in every build (they do nothing unless overridden);
// serialisation is declared but the archive carries no file format of its own.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>

// Index and count type of the framework's collections (same alias as the SDK's if both appear).
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

class CObject;
class CArchive;
class CDumpContext;

// One per class that declares run-time information; compared by address.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                      // 0xFFFF for classes that cannot be serialised
    CObject* (*m_pfnCreateObject)();     // null for classes that cannot be created by name
    const CRuntimeClass* m_pBaseClass;   // null for CObject only

    // A new object of this class (heap, owned by the caller), or null when the class has no
    // creator. Throws what the class's constructor throws (CMemoryException* on memory).
    CObject* CreateObject() const;
    // True when this class is pBaseClass or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The descriptor registered under this exact class name, or null. Every descriptor made with
    // the IMPLEMENT macros is registered when its library is loaded.
    static const CRuntimeClass* FromName(const char* lpszClassName);
};

namespace vyk::mfc {
// Registers a descriptor for FromName; the IMPLEMENT macros call it from a static initialiser.
struct RuntimeClassRegistration {
    explicit RuntimeClassRegistration(const CRuntimeClass* pClass);
    ~RuntimeClassRegistration();
    const CRuntimeClass* m_pClass;
};
} // namespace vyk::mfc

// Minimal diagnostic sink for Dump overrides: collects text in memory.
class CDumpContext {
public:
    CDumpContext& operator<<(const char* lpsz);
    CDumpContext& operator<<(long n);
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    // Nothing to store by default; classes that serialise override it.
    virtual void Serialize(CArchive& ar);
    // The framework's two diagnostic slots; empty unless overridden.
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

protected:
    CObject() = default;
    // The framework's objects are not copyable unless a class says so.
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Declares the run-time class of class_name (put inside the class, any access; leaves public).
#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##class_name;                                                  \
    const CRuntimeClass* GetRuntimeClass() const override;

// As DECLARE_DYNAMIC, plus creation by run-time class (needs a default constructor).
#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* CreateObject();

// As DECLARE_DYNCREATE; the schema number is given to IMPLEMENT_SERIAL.
#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define VYK_MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)              \
    const CRuntimeClass class_name::class##class_name = {                                          \
        #class_name, static_cast<int>(sizeof(class_name)), (wSchema), (pfnNew),                    \
        RUNTIME_CLASS(base_class_name)};                                                           \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); } \
    static const ::vyk::mfc::RuntimeClassRegistration vykRegistration_##class_name(                \
        RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    VYK_MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject* class_name::CreateObject() { return new class_name; }                                 \
    VYK_MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                     \
    CObject* class_name::CreateObject() { return new class_name; }                                 \
    VYK_MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), class_name::CreateObject)

// The archive a Serialize override receives. No component of the system stores objects through
// it yet, so it only tells the direction.
class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    explicit CArchive(Mode nMode) : m_nMode(nMode) {}
    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }

private:
    Mode m_nMode;
};
