// Run-time class information: descriptor queries, the by-name table and CObject's defaults.
#include "platform/mfc/CObject.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {
// Function-local so that descriptors of libraries initialised before this one still register.
struct ClassTable {
    std::mutex lock;
    // A multimap, since two libraries may each register a class of the same name; both entries
    // stay until their own registration goes away.
    std::multimap<std::string, const CRuntimeClass*> byName;
};
ClassTable& Table() {
    static ClassTable* table = new ClassTable;  // never destroyed: libraries unregister at unload
    return *table;
}
} // namespace

// Written out by hand because the IMPLEMENT macros need a base class. The null base pointer is
// what ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                             nullptr};
static const vyk::mfc::RuntimeClassRegistration vykRegistration_CObject(&CObject::classCObject);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext& dc) const {
    // GetRuntimeClass is virtual, so a derived object is dumped under its own class name.
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<long>(reinterpret_cast<std::intptr_t>(this))
       << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
// 0xFFFF is also the schema that the DYNAMIC and DYNCREATE macros pass, so only classes using
// IMPLEMENT_SERIAL with another number answer true.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

CObject* CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr) return nullptr;
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (pBaseClass == nullptr) return FALSE;
    // Follows the base links and compares addresses, not names: CObArrayEx leads to CObArray, then
    // CObject, then null. Two descriptors with equal names are therefore different classes.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
        if (c == pBaseClass) return TRUE;
    }
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
    // The lookup builds a std::string key, which must not be made from null.
    if (lpszClassName == nullptr) return nullptr;
    ClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byName.find(lpszClassName);
    return it == t.byName.end() ? nullptr : it->second;
}

namespace vyk::mfc {
// Only the pointer is stored, so the descriptor must outlive this registration object.
RuntimeClassRegistration::RuntimeClassRegistration(const CRuntimeClass* pClass) : m_pClass(pClass) {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.byName.emplace(pClass->m_lpszClassName, pClass);
}
RuntimeClassRegistration::~RuntimeClassRegistration() {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto range = t.byName.equal_range(m_pClass->m_lpszClassName);
    for (auto it = range.first; it != range.second; ++it) {
        // Matches by address so that another library's entry of the same name survives. The loop
        // must stop after erase, which invalidates the iterator.
        if (it->second == m_pClass) {
            t.byName.erase(it);
            break;
        }
    }
}
} // namespace vyk::mfc

CDumpContext& CDumpContext::operator<<(const char* lpsz) {
    if (lpsz != nullptr) m_text += lpsz;
    return *this;
}
CDumpContext& CDumpContext::operator<<(long n) {
    m_text += std::to_string(n);
    return *this;
}
