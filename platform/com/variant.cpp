// The automation value, its arrays and BSTRs: storage, copying and raw access.
#include "platform/com/variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/conversions.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/win32/codepage.h"

// A BSTR points just past a 32-bit byte count and ends with a NUL character.
BSTR SysAllocStringLen(const char16_t* strIn, UINT ui) {
    // Room for the length prefix, the text and its closing NUL: 7 characters take 4 + 8 * 2 = 20
    // bytes. The sum is done in size_t so that adding 1 to ui cannot wrap in 32 bits.
    std::size_t bytes = sizeof(std::uint32_t) + (static_cast<std::size_t>(ui) + 1) * sizeof(char16_t);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return nullptr;
    // The prefix counts bytes and leaves out the closing NUL, so 7 characters store 14.
    std::uint32_t byteLength = ui * static_cast<std::uint32_t>(sizeof(char16_t));
    std::memcpy(block, &byteLength, sizeof byteLength);
    auto* text = reinterpret_cast<char16_t*>(block + sizeof byteLength);
    // Without a source text the characters are zeroed, giving the caller a buffer of the asked
    // length to fill.
    if (strIn) std::memcpy(text, strIn, ui * sizeof(char16_t));
    else std::memset(text, 0, ui * sizeof(char16_t));
    text[ui] = u'\0';
    return text;
}

BSTR SysAllocString(const char16_t* psz) {
    // Null stays null, while an empty text becomes an allocated BSTR of length 0 that must be
    // freed like the others.
    if (!psz) return nullptr;
    UINT n = 0;
    while (psz[n]) ++n;
    return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstrString) {
    // malloc returned the address of the prefix, so the pointer must step back over it before
    // free. Only a pointer from the two allocation functions above may come here; null is ignored.
    if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR pbstr) {
    if (!pbstr) return 0;
    std::uint32_t byteLength;
    // The length is read from the prefix, not found by scanning, so NULs inside the text count.
    // memcpy reads it without treating character memory as an integer object.
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(pbstr) - sizeof byteLength, sizeof byteLength);
    return byteLength / sizeof(char16_t);
}

namespace vyk::com {

BSTR AllocBstr(std::string_view utf8) {
    std::u16string wide = codepage::Utf8ToUtf16(utf8);
    // The caller owns the result and frees it with SysFreeString. It is null when the allocation
    // fails.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string BstrToText(const char16_t* bstr) {
    if (!bstr) return {};
    // Despite the plain pointer type, bstr must be a real BSTR: its length comes from the four
    // bytes before it, which an ordinary literal does not have.
    return codepage::Utf16ToUtf8(std::u16string_view(bstr, SysStringLen(const_cast<BSTR>(bstr))));
}

// ---- SafeArray -------------------------------------------------------------------------------

namespace {

// Gives the value that new elements of a typed array start with. A type without its own case,
// VT_VARIANT among them, starts Empty.
Variant ZeroOf(VARTYPE type) {
    switch (type) {
    case VT_BSTR: return Variant(std::string());
    case VT_I2: return Variant(std::int16_t{0});
    case VT_I4: return Variant(0);
    case VT_UI1: return Variant(std::uint8_t{0});
    case VT_R4: return Variant(0.0f);
    case VT_R8: return Variant(0.0);
    case VT_BOOL: return Variant(false);
    case VT_DATE: return Variant::Date(0.0);
    case VT_CY: return Variant(CY{});
    case VT_DISPATCH: return Variant::Nothing();
    default: return Variant();
    }
}

std::size_t TotalCount(const std::vector<SAFEARRAYBOUND>& bounds) {
    // No dimensions means no elements. Without this line the empty product would come out as 1.
    if (bounds.empty()) return 0;
    std::size_t n = 1;
    for (const auto& b : bounds) {
        // Dividing the limit instead of multiplying the counts keeps the test itself from
        // overflowing, and sizeof(Variant) makes it cover the bytes as well as the elements. The
        // zero test prevents a division by zero.
        if (b.cElements != 0 && n > std::numeric_limits<std::size_t>::max() / b.cElements / sizeof(Variant))
            RaiseVbError(vbErrOutOfMemory);
        n *= b.cElements;
    }
    return n;
}

} // namespace

SafeArray::SafeArray(VARTYPE elementType, std::vector<SAFEARRAYBOUND> bounds)
    : elementType_(elementType), bounds_(std::move(bounds)) {
    elements_.assign(TotalCount(bounds_), ZeroOf(elementType_));
}

SafeArray SafeArray::Vector(VARTYPE elementType, LONG lower, LONG upper) {
    // The subtraction is widened because upper - lower can exceed a LONG when the bounds have
    // opposite signs. 1 To 3 gives 3 - 1 + 1 = 3 elements.
    ULONG count = upper < lower ? 0 : static_cast<ULONG>(static_cast<long long>(upper) - lower + 1);
    return SafeArray(elementType, {SAFEARRAYBOUND{count, lower}});
}

SafeArray SafeArray::FromValues(std::vector<Variant> values, LONG lower) {
    // The default element type VT_VARIANT stays, so the values are taken over as they are, without
    // conversion.
    SafeArray a;
    a.bounds_ = {SAFEARRAYBOUND{static_cast<ULONG>(values.size()), lower}};
    a.elements_ = std::move(values);
    return a;
}

LONG SafeArray::LBound(UINT dim) const {
    if (dim < 1 || dim > bounds_.size()) RaiseVbError(vbErrSubscript);
    return bounds_[dim - 1].lLbound;
}

LONG SafeArray::UBound(UINT dim) const {
    if (dim < 1 || dim > bounds_.size()) RaiseVbError(vbErrSubscript);
    const auto& b = bounds_[dim - 1];
    // Without elements the upper bound is one below the lower: 0 elements from 0 give -1. Widening
    // keeps the signed bound from being mixed with the unsigned count.
    return static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
}

std::size_t SafeArray::Offset(std::span<const LONG> indices) const {
    if (indices.size() != bounds_.size() || bounds_.empty()) RaiseVbError(vbErrSubscript);
    // stride is the number of elements between neighbours in the current dimension. For bounds (0
    // To 6, 1 To 2), the indices (6, 2) give 6 * 1, then stride becomes 7 and 1 * 7 is added:
    // offset 13.
    std::size_t offset = 0, stride = 1;
    for (std::size_t d = 0; d < bounds_.size(); ++d) {
        long long rel = static_cast<long long>(indices[d]) - bounds_[d].lLbound;
        if (rel < 0 || rel >= static_cast<long long>(bounds_[d].cElements)) RaiseVbError(vbErrSubscript);
        offset += static_cast<std::size_t>(rel) * stride;
        stride *= bounds_[d].cElements;
    }
    return offset;
}

Variant& SafeArray::At(std::span<const LONG> indices) { return elements_[Offset(indices)]; }
const Variant& SafeArray::At(std::span<const LONG> indices) const { return elements_[Offset(indices)]; }
Variant& SafeArray::At(std::initializer_list<LONG> indices) {
    return At(std::span<const LONG>(indices.begin(), indices.size()));
}
const Variant& SafeArray::At(std::initializer_list<LONG> indices) const {
    return At(std::span<const LONG>(indices.begin(), indices.size()));
}

void SafeArray::Put(std::span<const LONG> indices, const Variant& value) {
    Variant& slot = At(indices);
    if (elementType_ == VT_VARIANT) {
        // A reference is resolved before storing, so the array holds the value itself and does not
        // depend on the caller's variable.
        slot = value.Deref();
        return;
    }
    // The conversion goes into a local, so a value that cannot be converted raises its error and
    // leaves the slot unchanged.
    Variant converted;
    HRESULT hr = VariantChangeType(&converted, &value, 0, elementType_);
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    slot = std::move(converted);
}

void SafeArray::Redim(std::vector<SAFEARRAYBOUND> bounds, bool preserve) {
    // An array that has no dimensions yet has nothing to keep, so preserve makes no difference to
    // it.
    if (!preserve || bounds_.empty()) {
        bounds_ = std::move(bounds);
        elements_.assign(TotalCount(bounds_), ZeroOf(elementType_));
        return;
    }
    if (bounds.size() != bounds_.size()) RaiseVbError(vbErrSubscript);
    // Every dimension but the last must keep both its count and its lower bound. The last one's
    // lower bound may move; its elements then keep their order and answer to shifted indices.
    for (std::size_t d = 0; d + 1 < bounds.size(); ++d)
        if (bounds[d].cElements != bounds_[d].cElements || bounds[d].lLbound != bounds_[d].lLbound)
            RaiseVbError(vbErrSubscript);
    // With the first index varying fastest, the last dimension's slices are contiguous, so
    // keeping a prefix of them keeps every element that still has a place.
    std::size_t sliceSize = 1;
    for (std::size_t d = 0; d + 1 < bounds.size(); ++d) sliceSize *= bounds[d].cElements;
    // An excessive size or a failed reservation is raised here, before the first element has been
    // moved out of the old array.
    std::size_t newCount = TotalCount(bounds);
    std::vector<Variant> next;
    next.reserve(newCount);
    // This needs the old last count, so bounds_ must not be replaced before it. Growing 2 by 2 to
    // 2 by 3 gives slices of 2, a new count of 6 and min(6, 4) = 4 elements kept, then two fresh
    // ones.
    std::size_t keep = std::min(newCount, sliceSize * bounds_.back().cElements);
    for (std::size_t i = 0; i < keep; ++i) next.push_back(std::move(elements_[i]));
    while (next.size() < newCount) next.push_back(ZeroOf(elementType_));
    bounds_ = std::move(bounds);
    elements_ = std::move(next);
}

// ---- Variant ---------------------------------------------------------------------------------

Variant::Variant(long long value) noexcept {
    // 3000000000 is above 2147483647 and so becomes a Double. Whole numbers beyond 2^53 may lose
    // their last digits there.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        vt_ = VT_I4;
        u_.i4 = static_cast<std::int32_t>(value);
    } else {
        vt_ = VT_R8;
        u_.r8 = static_cast<double>(value);
    }
}
Variant::Variant(long value) noexcept : Variant(static_cast<long long>(value)) {}
Variant::Variant(unsigned value) noexcept : Variant(static_cast<long long>(value)) {}
// Goes by the unsigned constructor, since a value above the signed maximum would turn negative on
// the way through long long.
Variant::Variant(unsigned long value) noexcept : Variant(static_cast<unsigned long long>(value)) {}
Variant::Variant(unsigned long long value) noexcept {
    if (value <= static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
        vt_ = VT_I4;
        u_.i4 = static_cast<std::int32_t>(value);
    } else {
        vt_ = VT_R8;
        u_.r8 = static_cast<double>(value);
    }
}
Variant::Variant(CY value) noexcept : vt_(VT_CY) { u_.cy = value.int64; }
Variant::Variant(const char* text) : vt_(VT_BSTR) { u_.text = new std::string(text ? text : ""); }
Variant::Variant(std::string text) : vt_(VT_BSTR) { u_.text = new std::string(std::move(text)); }
Variant::Variant(std::string_view text) : vt_(VT_BSTR) { u_.text = new std::string(text); }
Variant::Variant(std::u16string_view text) : vt_(VT_BSTR) { u_.text = new std::string(codepage::Utf16ToUtf8(text)); }
Variant::Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
// The type tag is read while array is still whole; the body moves it out only afterwards. A text
// array gets VT_ARRAY | VT_BSTR.
Variant::Variant(SafeArray array) : vt_(VT_ARRAY | array.ElementType()) { u_.array = new SafeArray(std::move(array)); }
Variant::Variant(IDispatch* object) noexcept : vt_(VT_DISPATCH) {
    u_.unk = object;
    if (object) object->AddRef();
}
Variant::Variant(IUnknown* object) noexcept : vt_(VT_UNKNOWN) {
    u_.unk = object;
    if (object) object->AddRef();
}

Variant Variant::Null() noexcept {
    Variant v;
    v.vt_ = VT_NULL;
    return v;
}
// The cast picks the VT_DISPATCH constructor, because a bare nullptr is a deleted overload.
Variant Variant::Nothing() noexcept { return Variant(static_cast<IDispatch*>(nullptr)); }
// An omitted argument is an ordinary error value with this one code, which IsMissing looks for.
// Other error codes do not count as missing.
Variant Variant::Missing() noexcept { return Error(DISP_E_PARAMNOTFOUND); }
Variant Variant::Error(SCODE code) noexcept {
    Variant v;
    v.vt_ = VT_ERROR;
    v.u_.err = code;
    return v;
}
Variant Variant::Date(DATE value) noexcept {
    Variant v;
    v.vt_ = VT_DATE;
    v.u_.r8 = value;
    return v;
}
Variant Variant::Currency(double value) {
    double scaled = std::nearbyint(value * 10000.0);
    // The bound is 2^63, the first size an int64 cannot hold, and it must be tested before the
    // cast, which is undefined out of range. NaN needs isfinite, as it would pass the comparison.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) RaiseVbError(vbErrOverflow);
    return Variant(CY{static_cast<std::int64_t>(scaled)});
}
Variant Variant::Ref(Variant& target) noexcept {
    Variant v;
    v.vt_ = VT_BYREF | VT_VARIANT;
    // Resolving target first makes a reference to a reference point at the final value, so one
    // Deref is enough to reach it.
    v.u_.ref = &target.Deref();
    return v;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // Copying first means that a failed allocation leaves this value intact, and that other
        // may safely lie inside an array this Variant is about to free.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Variant::CopyFrom(const Variant& other) {
    // Nothing held before is released, so this may run only on a fresh Variant, as the copy
    // constructor does. If an allocation throws there, the destructor does not run and other's
    // pointer, copied here for a moment, is not deleted.
    vt_ = other.vt_;
    u_ = other.u_;
    if (vt_ == VT_BSTR) u_.text = new std::string(*other.u_.text);
    else if (vt_ & VT_ARRAY) u_.array = new SafeArray(*other.u_.array);
    else if ((vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) && u_.unk) u_.unk->AddRef();
}

void Variant::Clear() noexcept {
    if (vt_ == VT_BSTR) delete u_.text;
    else if (vt_ & VT_ARRAY) delete u_.array;
    else if ((vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) && u_.unk) u_.unk->Release();
    // Back to Empty, so a second Clear or the destructor finds nothing left to release.
    vt_ = VT_EMPTY;
    u_ = {};
}

void Variant::Assign(const Variant& value) {
    // The value is resolved on both paths, so Assign stores a value and never a reference.
    // operator= would copy the reference itself.
    if (IsByRef()) *u_.ref = value.Deref();
    else *this = value.Deref();
}

bool Variant::IsNumberType() const noexcept {
    switch (Type()) {
    // Booleans and dates count as numbers; a text does not, even when it consists of digits.
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_UI1: case VT_BOOL: case VT_DATE: return true;
    default: return false;
    }
}

namespace {
[[noreturn]] void Mismatch() { RaiseVbError(vbErrTypeMismatch); }
} // namespace

// Lets the inline accessors in the header raise the error without needing the error functions
// there.
void Variant::ThrowTypeMismatch() { Mismatch(); }

std::uint8_t Variant::bVal() const { const Variant& v = Deref(); if (v.vt_ != VT_UI1) Mismatch(); return v.u_.ui1; }
float Variant::fltVal() const { const Variant& v = Deref(); if (v.vt_ != VT_R4) Mismatch(); return v.u_.r4; }
CY Variant::cyVal() const { const Variant& v = Deref(); if (v.vt_ != VT_CY) Mismatch(); return CY{v.u_.cy}; }
DATE Variant::date() const { const Variant& v = Deref(); if (v.vt_ != VT_DATE) Mismatch(); return v.u_.r8; }
SCODE Variant::scode() const { const Variant& v = Deref(); if (v.vt_ != VT_ERROR) Mismatch(); return v.u_.err; }
// The result refers to the string this Variant owns, or its target owns, and is good only until
// that value is changed or destroyed.
const std::string& Variant::Text() const { const Variant& v = Deref(); if (v.vt_ != VT_BSTR) Mismatch(); return *v.u_.text; }
IDispatch* Variant::pdispVal() const {
    const Variant& v = Deref();
    // VT_UNKNOWN is refused because the cast down to IDispatch holds only for a pointer that was
    // stored as one. punkVal takes both, since the pointer is kept as IUnknown.
    if (v.vt_ != VT_DISPATCH) Mismatch();
    return static_cast<IDispatch*>(v.u_.unk);
}
IUnknown* Variant::punkVal() const {
    const Variant& v = Deref();
    if (v.vt_ != VT_DISPATCH && v.vt_ != VT_UNKNOWN) Mismatch();
    return v.u_.unk;
}
const SafeArray& Variant::Array() const { const Variant& v = Deref(); if (!(v.vt_ & VT_ARRAY)) Mismatch(); return *v.u_.array; }
SafeArray& Variant::Array() { Variant& v = Deref(); if (!(v.vt_ & VT_ARRAY)) Mismatch(); return *v.u_.array; }

} // namespace vyk::com

void VariantInit(VARIANT* pvarg) {
    // The Variant is already a constructed object, so this empties it and releases what it holds,
    // where raw memory would simply be overwritten.
    if (pvarg) pvarg->Clear();
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    pvarg->Clear();
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    // A source that is a reference is copied as a reference, not resolved. Running out of memory
    // becomes a return code, and the destination then keeps its old value.
    try {
        *pvargDest = *pvargSrc;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
