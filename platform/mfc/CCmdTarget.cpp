// CCmdTarget: its reference count and the IDispatch that forwards to the class's dispatch map.
#include "platform/mfc/CCmdTarget.h"


IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
// Asked of an IDispatch to find out whether it is one of ours; answered with the object itself.
constexpr IID kOuterMarker{0x5c3e2f41, 0x9a1d, 0x4c6b, {0x8e, 0x27, 0x1f, 0x90, 0x4a, 0xd3, 0x66, 0x0b}};
} // namespace

CCmdTarget::CCmdTarget() { m_xDispatch.m_pOuter = this; }
CCmdTarget::~CCmdTarget() = default;

void CCmdTarget::EnableAutomation() { m_bAutomation = TRUE; }

IDispatch* CCmdTarget::GetIDispatch(BOOL bAddRef) {
    if (!m_bAutomation) return nullptr;
    if (bAddRef) InternalAddRef();
    return &m_xDispatch;
}

CCmdTarget* CCmdTarget::FromIDispatch(IDispatch* lpDispatch) {
    if (lpDispatch == nullptr) return nullptr;
    // Only our own XDispatch objects are recognised: ask for the marker interface they answer.
    void* p = nullptr;
    if (FAILED(lpDispatch->QueryInterface(kOuterMarker, &p)) || p == nullptr) return nullptr;
    return static_cast<CCmdTarget*>(p);  // the marker query returns the object and adds no reference
}

DWORD CCmdTarget::InternalAddRef() { return static_cast<DWORD>(m_dwRef.fetch_add(1, std::memory_order_relaxed) + 1); }

DWORD CCmdTarget::InternalRelease() {
    long left = m_dwRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) OnFinalRelease();
    return static_cast<DWORD>(left);
}

void CCmdTarget::OnFinalRelease() { delete this; }

const vyk::mfc::DispatchMapBase* CCmdTarget::GetDispatchMap() const { return nullptr; }

HRESULT CCmdTarget::XDispatch::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_POINTER;
    if (riid == kOuterMarker) {
        *ppvObject = Outer();
        return S_OK;
    }
    if (riid == IUnknown::kIid || riid == IDispatch::kIid) {
        *ppvObject = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CCmdTarget::XDispatch::AddRef() { return Outer()->InternalAddRef(); }
ULONG CCmdTarget::XDispatch::Release() { return Outer()->InternalRelease(); }

HRESULT CCmdTarget::XDispatch::GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) {
    const vyk::mfc::DispatchMapBase* map = Outer()->GetDispatchMap();
    if (map == nullptr) {
        if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
        for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    return map->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

HRESULT CCmdTarget::XDispatch::Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                      EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    CCmdTarget* outer = Outer();
    const vyk::mfc::DispatchMapBase* map = outer->GetDispatchMap();
    if (map == nullptr) return DISP_E_MEMBERNOTFOUND;
    // Holds the object during the call, so a member that drops the last outside reference
    // cannot free it mid-call.
    outer->InternalAddRef();
    HRESULT hr = map->Invoke(*outer, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    outer->InternalRelease();
    return hr;
}
