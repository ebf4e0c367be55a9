// The automation value (VARIANT), its arrays with lower bounds (SAFEARRAY) and automation strings (BSTR).
//
// Stands in for OLE Automation's value types. A Variant lives in this process; it is not safe to
// share one between threads without a lock, copying is. Deliberate differences from Windows:
// - VT_BSTR values hold UTF-8 text (std::string); the BSTR functions below give the UTF-16 form
//   for the few callers whose byte format needs it, converting through vyk::codepage.
// - An array Variant owns its SafeArray by value (copying a Variant copies the array, as VB's
//   array assignment does); there is no locking or descriptor API.
// - Objects are held as counted references: a Variant AddRefs what it holds and Releases it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/types.h"

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double; // days since 30 December 1899, the fraction is the time of day
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Currency: a 64-bit whole number of ten-thousandths.
struct CY {
    std::int64_t int64 = 0;
    friend bool operator==(const CY&, const CY&) = default;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Automation strings in their Windows layout: UTF-16, length-prefixed, NUL-terminated, freed with
// SysFreeString. Thread-safe; the memory is this process's.
using BSTR = char16_t*;
BSTR SysAllocString(const char16_t* psz);
BSTR SysAllocStringLen(const char16_t* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);

namespace vyk::com {

struct IUnknown;
struct IDispatch;
class Variant;
template <class T>
class ComPtr;

// UTF-8 text <-> BSTR through the one code-page converter. A null BSTR is the empty text.
BSTR AllocBstr(std::string_view utf8);
std::string BstrToText(const char16_t* bstr);

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

// A rectangular array of values with a lower bound per dimension. Elements are stored with the
// first index varying fastest, as Windows stores them. An array with an element type other than
// VT_VARIANT starts with that type's zero value (VT_BSTR: empty text) and Put converts to it.
class SafeArray {
public:
    SafeArray() = default; // no dimensions: a dynamic array not yet dimensioned
    SafeArray(VARTYPE elementType, std::vector<SAFEARRAYBOUND> bounds);
    // One dimension, lower To upper (upper < lower gives zero elements).
    static SafeArray Vector(VARTYPE elementType, LONG lower, LONG upper);
    static SafeArray FromValues(std::vector<Variant> values, LONG lower = 0);

    VARTYPE ElementType() const { return elementType_; }
    UINT Dims() const { return static_cast<UINT>(bounds_.size()); }
    // dim counts from 1; a dimension that does not exist raises error 9 (subscript out of range).
    LONG LBound(UINT dim = 1) const;
    LONG UBound(UINT dim = 1) const;
    std::size_t Count() const; // defined below Variant, which it needs whole

    // An out-of-range index or a wrong number of indices raises error 9.
    Variant& At(std::initializer_list<LONG> indices);
    const Variant& At(std::initializer_list<LONG> indices) const;
    Variant& At(std::span<const LONG> indices);
    const Variant& At(std::span<const LONG> indices) const;
    Variant& operator[](LONG index) { return At({index}); }
    const Variant& operator[](LONG index) const { return At({index}); }
    void Put(std::span<const LONG> indices, const Variant& value); // converts to the element type

    // ReDim: new bounds; with preserve only the last dimension may change and the elements that
    // fit are kept (error 9 otherwise), without it every element is reset.
    void Redim(std::vector<SAFEARRAYBOUND> bounds, bool preserve);

    std::vector<Variant>& Elements() { return elements_; }
    const std::vector<Variant>& Elements() const { return elements_; }

private:
    std::size_t Offset(std::span<const LONG> indices) const;

    VARTYPE elementType_ = VT_VARIANT;
    std::vector<SAFEARRAYBOUND> bounds_;
    std::vector<Variant> elements_;
};

// The automation value. Default-constructed it is Empty.
class Variant {
public:
    // Copying, moving and destroying values that own nothing stay inline: they are the bulk of
    // every late-bound call.
    Variant() noexcept {}
    Variant(const Variant& other) {
        if (other.Owns()) CopyFrom(other);
        else vt_ = other.vt_, u_ = other.u_;
    }
    Variant(Variant&& other) noexcept : vt_(other.vt_), u_(other.u_) {
        other.vt_ = VT_EMPTY;
        other.u_ = {};
    }
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            // The value may be owned by what this Variant holds (an array element): detach first.
            Variant taken(std::move(other));
            if (Owns()) Clear();
            vt_ = taken.vt_;
            u_ = taken.u_;
            taken.vt_ = VT_EMPTY;
            taken.u_ = {};
        }
        return *this;
    }
    ~Variant() {
        if (Owns()) Clear();
    }

    Variant(bool value) noexcept : vt_(VT_BOOL) { u_.i2 = value ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(std::int16_t value) noexcept : vt_(VT_I2) { u_.i2 = value; }
    Variant(std::uint8_t value) noexcept : vt_(VT_UI1) { u_.ui1 = value; }
    Variant(int value) noexcept : vt_(VT_I4) { u_.i4 = value; }
    // Whole numbers wider than 32 bits become VT_I4 when they fit, otherwise VT_R8.
    Variant(long value) noexcept;
    Variant(long long value) noexcept;
    Variant(unsigned value) noexcept;
    Variant(unsigned long value) noexcept;
    Variant(unsigned long long value) noexcept;
    Variant(float value) noexcept : vt_(VT_R4) { u_.r4 = value; }
    Variant(double value) noexcept : vt_(VT_R8) { u_.r8 = value; }
    Variant(CY value) noexcept;
    Variant(const char* text);
    Variant(std::string text);
    Variant(std::string_view text);
    Variant(std::u16string_view text); // converted to UTF-8
    Variant(const char16_t* text);
    Variant(SafeArray array);
    Variant(IDispatch* object) noexcept;   // AddRefs; a null pointer is Nothing
    Variant(IUnknown* object) noexcept;    // AddRefs, VT_UNKNOWN
    template <class T>
    Variant(const ComPtr<T>& object) noexcept : Variant(object.get()) {}
    Variant(std::nullptr_t) = delete;      // say Nothing() or Null()
    // Any other pointer would silently become a Boolean.
    template <class T>
        requires(!std::is_base_of_v<IUnknown, T> && !std::is_same_v<std::remove_cv_t<T>, char> &&
                 !std::is_same_v<std::remove_cv_t<T>, char16_t>)
    Variant(T*) = delete;

    static Variant Null() noexcept;
    static Variant Nothing() noexcept;     // an object reference set to Nothing
    static Variant Missing() noexcept;     // the omitted optional argument
    static Variant Error(SCODE code) noexcept;
    static Variant Date(DATE value) noexcept;
    static Variant Currency(double value); // rounds to four places, error 6 when out of range
    // A by-reference Variant: reading and Assign go through to target, which must outlive it.
    static Variant Ref(Variant& target) noexcept;

    // vt() is the stored type (VT_BYREF|VT_VARIANT for a reference); Type() is the referenced
    // value's type, without VT_BYREF.
    VARTYPE vt() const noexcept { return vt_; }
    VARTYPE Type() const noexcept { return Deref().vt_; }
    bool IsByRef() const noexcept { return vt_ == (VT_BYREF | VT_VARIANT); }
    const Variant& Deref() const noexcept { return IsByRef() ? *u_.ref : *this; }
    Variant& Deref() noexcept { return IsByRef() ? *u_.ref : *this; }

    bool IsEmpty() const noexcept { return Type() == VT_EMPTY; }
    bool IsNull() const noexcept { return Type() == VT_NULL; }
    bool IsMissing() const noexcept {
        const Variant& v = Deref();
        return v.vt_ == VT_ERROR && v.u_.err == DISP_E_PARAMNOTFOUND;
    }
    bool IsString() const noexcept { return Type() == VT_BSTR; }
    bool IsObject() const noexcept { return Type() == VT_DISPATCH || Type() == VT_UNKNOWN; }
    bool IsNothing() const noexcept { return IsObject() && Deref().u_.unk == nullptr; }
    bool IsArray() const noexcept { return (Type() & VT_ARRAY) != 0; }
    bool IsNumberType() const noexcept; // I2, I4, R4, R8, CY, UI1, BOOL, DATE

    // Raw access to a value of that exact type (through a reference); anything else raises
    // error 13 (type mismatch). Use the conversions (CStr, CLng, ...) to convert.
    VARIANT_BOOL boolVal() const {
        const Variant& v = Deref();
        if (v.vt_ != VT_BOOL) ThrowTypeMismatch();
        return v.u_.i2;
    }
    std::int16_t iVal() const {
        const Variant& v = Deref();
        if (v.vt_ != VT_I2) ThrowTypeMismatch();
        return v.u_.i2;
    }
    std::int32_t lVal() const {
        const Variant& v = Deref();
        if (v.vt_ != VT_I4) ThrowTypeMismatch();
        return v.u_.i4;
    }
    std::uint8_t bVal() const;
    float fltVal() const;
    double dblVal() const {
        const Variant& v = Deref();
        if (v.vt_ != VT_R8) ThrowTypeMismatch();
        return v.u_.r8;
    }
    CY cyVal() const;
    DATE date() const;
    SCODE scode() const;
    const std::string& Text() const;
    IDispatch* pdispVal() const;      // borrowed; null for Nothing
    IUnknown* punkVal() const;        // borrowed; for VT_DISPATCH too
    const SafeArray& Array() const;
    SafeArray& Array();

    // Writes through a reference (the callee writing a by-reference argument); on a plain
    // Variant the same as operator=.
    void Assign(const Variant& value);
    void Clear() noexcept;

private:
    // VT_BSTR, VT_DISPATCH, VT_UNKNOWN and arrays own what they point at.
    bool Owns() const noexcept {
        return vt_ < 16 ? ((0x2300u >> vt_) & 1u) != 0 : (vt_ & VT_ARRAY) != 0;
    }
    void CopyFrom(const Variant& other);
    [[noreturn]] static void ThrowTypeMismatch();

    VARTYPE vt_ = VT_EMPTY;
    union Payload {
        std::int16_t i2;
        std::int32_t i4;
        std::uint8_t ui1;
        float r4;
        double r8;
        std::int64_t cy;
        SCODE err;
        IUnknown* unk;
        Variant* ref;
        SafeArray* array;
        std::string* text;
    } u_{};
};

inline std::size_t SafeArray::Count() const { return elements_.size(); }

} // namespace vyk::com

// The Windows names for the value types, so Windows-shaped code reads as it would there.
using VARIANT = vyk::com::Variant;
using VARIANTARG = vyk::com::Variant;
using SAFEARRAY = vyk::com::SafeArray;
using SAFEARRAYBOUND = vyk::com::SAFEARRAYBOUND;

// VariantChangeType with VB's conversion rules (see conversions.h). On failure *pvargDest is left
// as it was and DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW is returned.
#define VARIANT_NOVALUEPROP 0x1
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);
void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
