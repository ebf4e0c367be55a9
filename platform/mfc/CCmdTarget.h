// CCmdTarget, the framework's automation-enabled object: reference count, IDispatch and dispatch map.
//
// Stands in for the framework's command target as automation servers use it. A class lists its
// members in a dispatch map (BEGIN_DISPATCH_MAP ... END_DISPATCH_MAP) whose entries get dispatch
// ids by their 1-based position, as the framework gives them; the handlers are member functions
// whose parameter and result types the automation layer converts (platform/com/dispatch.h). The
// object starts with one reference (its creator's); the last release calls OnFinalRelease, which
// deletes the object unless overridden. State: per object; the count is atomic, calls are made on
// one thread at a time. Differences from Windows: no command routing, no type library; the
// variant-type arguments of the map macros are accepted and not used (the handler's C++ types
// decide the conversions).
#pragma once

#include "platform/com/dispatch.h"
#include "platform/mfc/CObject.h"

#include <atomic>

class CCmdTarget;

namespace vyk::mfc {

// What CCmdTarget's IDispatch calls: one per class with a dispatch map.
class DispatchMapBase {
public:
    virtual ~DispatchMapBase() = default;
    virtual HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) const = 0;
    virtual HRESULT Invoke(CCmdTarget& target, DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) const = 0;
};

// The dispatch map of T: the automation layer's member table (1-based ids by position).
template <class T>
class DispatchMap final : public DispatchMapBase {
public:
    DispatchMap(std::initializer_list<vyk::com::Member<T>> members) : m_table(members) {}
    HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) const override {
        if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
        const vyk::com::Member<T>* m = m_table.ByName(rgszNames[0]);
        return vyk::com::detail::NamesToIds(rgszNames, cNames, rgDispId, m ? m->id : DISPID_UNKNOWN,
                                            m ? &m->params : nullptr);
    }
    HRESULT Invoke(CCmdTarget& target, DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) const override;
    const vyk::com::MemberTable<T>& Table() const { return m_table; }

private:
    vyk::com::MemberTable<T> m_table;
};

} // namespace vyk::mfc

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget();
    ~CCmdTarget() override;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Makes the IDispatch available (constructors of automation classes call it).
    void EnableAutomation();
    // The object's IDispatch (null before EnableAutomation); bAddRef adds a reference for the caller.
    IDispatch* GetIDispatch(BOOL bAddRef);
    // The object behind an IDispatch that one of these objects gave out, else null.
    static CCmdTarget* FromIDispatch(IDispatch* lpDispatch);

    DWORD InternalAddRef();
    DWORD InternalRelease();
    DWORD ExternalAddRef() { return InternalAddRef(); }
    DWORD ExternalRelease() { return InternalRelease(); }

    // Called by the last release; deletes the object.
    virtual void OnFinalRelease();

protected:
    // The class's dispatch map, or null for a class without one (DECLARE_DISPATCH_MAP overrides it).
    virtual const vyk::mfc::DispatchMapBase* GetDispatchMap() const;

    std::atomic<long> m_dwRef{1};

private:
    struct XDispatch final : IDispatch {
        HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) override;
        HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                       EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
        CCmdTarget* Outer() { return m_pOuter; }
        CCmdTarget* m_pOuter = nullptr;
    };
    XDispatch m_xDispatch;
    BOOL m_bAutomation = FALSE;
};

template <class T>
HRESULT vyk::mfc::DispatchMap<T>::Invoke(CCmdTarget& target, DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) const {
    const vyk::com::Member<T>* m = m_table.ById(dispIdMember);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    const vyk::com::detail::Handler<T>* h = nullptr;
    if (wFlags & DISPATCH_PROPERTYPUTREF) h = m->set ? &m->set : (m->let ? &m->let : nullptr);
    else if (wFlags & DISPATCH_PROPERTYPUT) h = m->let ? &m->let : (m->set ? &m->set : nullptr);
    else if ((wFlags & DISPATCH_METHOD) && m->method) h = &m->method;
    else if ((wFlags & DISPATCH_PROPERTYGET) && m->get) h = &m->get;
    if (!h) return DISP_E_MEMBERNOTFOUND;
    T& self = static_cast<T&>(target);
    return vyk::com::detail::InvokeHandler([&self, h](vyk::com::CallArgs& a) { return (*h)(self, a); }, &m->params,
                                           wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

#define DECLARE_DISPATCH_MAP()                                                                     \
protected:                                                                                         \
    const ::vyk::mfc::DispatchMapBase* GetDispatchMap() const override;

// The entries between BEGIN and END are separated by nothing (each macro ends with a comma).
#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                    \
    const ::vyk::mfc::DispatchMapBase* theClass::GetDispatchMap() const {                          \
        static const ::vyk::mfc::DispatchMap<theClass> s_map{
#define END_DISPATCH_MAP()                                                                         \
    };                                                                                             \
    return &s_map;                                                                                 \
    }

// A method; the framework's return and parameter type arguments are accepted and not used.
#define DISP_FUNCTION(theClass, szExternalName, pfnMember, ...)                                    \
    ::vyk::com::Method<theClass>(szExternalName, &theClass::pfnMember),
// A property read and written through member functions.
#define DISP_PROPERTY_EX(theClass, szExternalName, pfnGet, pfnSet, ...)                            \
    ::vyk::com::Property<theClass>(szExternalName, &theClass::pfnGet, &theClass::pfnSet),
// A read-only property (the framework's SetNotSupported setter).
#define DISP_PROPERTY_GET(theClass, szExternalName, pfnGet, ...)                                   \
    ::vyk::com::PropertyGet<theClass>(szExternalName, &theClass::pfnGet),
// A property held in a data member.
#define DISP_PROPERTY(theClass, szExternalName, memberName, ...)                                   \
    ::vyk::com::Field<theClass>(szExternalName, &theClass::memberName),
