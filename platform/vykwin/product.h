// The query product's automation object: the members its callers use, by name, over one Session.
//
// Stands in for the product's automation server (ProgIDs "VykWin.Interfacemu.8" and
// "VykWin.Interfacesu.8", second brand "QuillonWendle.Interfacemu.8" and
// "Quillonwendle.Interfacesu.8"). The classes are registered with LocalServer32 naming the
// product's program, as the callers' version query expects, and activate in the caller's process
// through the library, so the process keeps one copy of the platform's state. Each object holds
// its own Session (engine.h): its server, unit of work, handles and last error. State lives in
// the machine folder (settings file and server databases). Objects are apartment objects: one
// thread calls them; while a statement runs the object lets the caller's message loop run
// (vyk::com::PumpPendingWork), and a call that arrives then is refused with
// RPC_E_SERVERCALL_RETRYLATER, except Cancel and the cancel-flag and last-error members.
// Deliberate differences: results that Windows's product may give in other forms (empty lists)
// come back as 0 with an array of no elements.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/vykwin/engine.h"

namespace vyk::vykwin {

enum class Brand { First, Second };

class Product : public vyk::com::Dispatchable<Product> {
public:
    explicit Product(Brand brand = Brand::First);
    ~Product() override;
    static const vyk::com::MemberTable<Product>& Members();

    HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    Session& Engine() { return session_; }
    Brand GetBrand() const { return brand_; }

private:
    Brand brand_;
    Session session_;
};

class ProductFirstBrand final : public Product {
public:
    ProductFirstBrand() : Product(Brand::First) {}
};
class ProductSecondBrand final : public Product {
public:
    ProductSecondBrand() : Product(Brand::Second) {}
};

// The help file's full path that GetHelpFilePath gives (beside the product's program).
std::string ProductHelpFilePath(Brand brand);

} // namespace vyk::vykwin
