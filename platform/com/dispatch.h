// Late-bound dispatch: the IUnknown/IDispatch interfaces, counted references, calls by member
// name or dispatch id from the client side, and a declarative member table for servers.
//
// Stands in for COM's IUnknown and IDispatch and for the VB runtime's late binding. All objects
// live in this process (in-process servers only). Reference counts are atomic, so a reference may
// be passed between threads; the objects themselves are called on one thread at a time, as
// apartment-threaded objects are. Deliberate differences from Windows: GetIDsOfNames takes UTF-8
// names and no LCID, Invoke has no riid/lcid, and names match case-insensitively in ASCII only.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/conversions.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "platform/com/vberror.h"

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

namespace vyk::com {

using DISPID = LONG;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

struct IUnknown {
    static constexpr IID kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // On failure *ppvObject is set to null, as Windows does.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Arguments of Invoke, in Windows order: rgvarg holds the last argument first; the first
// cNamedArgs entries are the named ones, whose ids are in rgdispidNamedArgs. A property put
// passes its value as the named argument DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct IDispatch : IUnknown {
    static constexpr IID kIid{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // rgszNames[0] is the member, the others its parameter names (ids = 0-based positions).
    // DISP_E_UNKNOWNNAME when any is unknown; the unknown ones get DISPID_UNKNOWN.
    virtual HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) = 0;
    // A failure reported with DISP_E_EXCEPTION fills *pExcepInfo when given.
    virtual HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

// The enumerator that for-each walks: Next copies up to celt values and returns S_FALSE when
// fewer were left.
struct IEnumVARIANT : IUnknown {
    static constexpr IID kIid{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

// Connection points, simplified to one outgoing interface per object: a sink is any IDispatch,
// and an event is a method call on it by the event's name.
struct IEventSource : IUnknown {
    static constexpr IID kIid{0x7a1c0e10, 0x4b2d, 0x4f7e, {0x9a, 0x61, 0x3e, 0x52, 0x0b, 0x8d, 0x11, 0xc4}};
    virtual HRESULT Advise(IDispatch* pSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
};

// A counted reference: AddRef on copy, Release on destruction. Constructing from a raw pointer
// AddRefs it (the raw pointer is borrowed); Adopt takes over a reference already counted.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.get())) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    static ComPtr Adopt(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    // For out-parameters: releases what is held and returns the slot to fill.
    T** put() noexcept {
        Reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // QueryInterface for U (by U::kIid); empty when the object does not have it.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> r;
        if (p_) p_->QueryInterface(U::kIid, r.put_void());
        return r;
    }
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

using DispatchPtr = ComPtr<IDispatch>;
using UnknownPtr = ComPtr<IUnknown>;

// Whether two references are the same object (VB's Is): compares their IUnknown identities.
bool SameObject(IUnknown* a, IUnknown* b);

// ---------------------------------------------------------------------------------------------
// Client side: calling an object late bound.

// One argument of a late-bound call: a value, a by-reference variable, an omitted argument or
// a named argument. An Arg lives for one call expression: a name is borrowed, not copied.
class Arg {
public:
    template <class V, class = std::enable_if_t<std::is_constructible_v<Variant, V&&>>>
    Arg(V&& value) : value_(std::forward<V>(value)) {}
    Arg(Variant value, std::string_view name) : value_(std::move(value)), name_(name) {}

    std::string_view Name() const { return name_; }
    Variant& Value() { return value_; }
    // A typed by-reference argument: after the call, writeback(target, value) copies the
    // callee's value back into the caller's variable.
    using WritebackFn = void (*)(void* target, const Variant& value);
    bool HasWriteback() const { return writeback_ != nullptr; }
    void SetWriteback(WritebackFn fn, void* target) {
        writeback_ = fn;
        target_ = target;
    }
    void WriteBack() {
        if (writeback_) writeback_(target_, value_);
    }

private:
    Variant value_;
    std::string_view name_;
    WritebackFn writeback_ = nullptr;
    void* target_ = nullptr;
};

// Named argument: obj.Call("Open", Named("FileName", path)).
inline Arg Named(std::string_view name, Variant value) { return Arg(std::move(value), name); }
// The omitted argument (a positional gap).
inline Variant Missing() { return Variant::Missing(); }
// By reference: the callee may write back into variable. Variant& passes the variable itself;
// a typed variable (text, whole number, Double, Boolean) receives the value converted back.
inline Arg ByRef(Variant& variable) { return Arg(Variant::Ref(variable)); }
template <class T>
Arg ByRef(T& variable) {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int16_t> ||
                      std::is_same_v<T, std::int32_t> || std::is_same_v<T, double> || std::is_same_v<T, float>,
                  "ByRef: unsupported variable type");
    Arg arg{Variant(variable)};
    arg.SetWriteback(
        [](void* target, const Variant& v) {
            T& var = *static_cast<T*>(target);
            if constexpr (std::is_same_v<T, std::string>) var = CStr(v);
            else if constexpr (std::is_same_v<T, bool>) var = CBool(v);
            else if constexpr (std::is_same_v<T, std::int16_t>) var = CInt(v);
            else if constexpr (std::is_same_v<T, std::int32_t>) var = CLng(v);
            else if constexpr (std::is_same_v<T, double>) var = CDbl(v);
            else var = CSng(v);
        },
        &variable);
    return arg;
}

// Invokes and turns a failure into a VbError (what the VB statement would raise).
// flags: DISPATCH_*; for a property put the value is the last argument. member is needed only
// to resolve named arguments. The call consumes args: values passed by value are moved out.
Variant InvokeArgs(IDispatch* object, DISPID id, WORD flags, std::span<Arg> args, std::string_view member = {});
// Looks a member up by name (raises 438 when the object has no such member, 91 for Nothing).
DISPID MemberId(IDispatch* object, std::string_view name);

namespace detail {
// The EXCEPINFO every call on this thread passes: a server fills it only when it fails, so a
// call that succeeds sets nothing up; a failure takes its texts out and leaves it empty. Null
// until the thread's first call makes it (plain storage that is never destroyed).
extern constinit thread_local EXCEPINFO* tCallExcepInfo;
[[gnu::cold]] EXCEPINFO& MakeCallExcepInfo();
inline EXCEPINFO& CallExcepInfo() {
    EXCEPINFO* e = tCallExcepInfo;
    return e ? *e : MakeCallExcepInfo();
}
// A failed call's HRESULT and EXCEPINFO as the VbError the caller sees (empties excep).
[[noreturn, gnu::cold]] void ThrowCallFailure(HRESULT hr, EXCEPINFO& excep);
[[noreturn, gnu::cold]] void ThrowBadPlainCall(bool objectMissing);

// Invoke with positional values only, already in Windows order (rgvarg[0] is the last argument;
// for a property put it is the value). The values are the call's to consume. Inline: it is the
// whole client side of most late-bound calls.
inline Variant InvokeValues(IDispatch* object, DISPID id, WORD flags, Variant* rgvarg, UINT count) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!object || (put && count == 0)) [[unlikely]] ThrowBadPlainCall(!object);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = rgvarg;
    params.cArgs = count;
    params.rgdispidNamedArgs = put ? &putId : nullptr;
    params.cNamedArgs = put ? 1 : 0;
    Variant result;
    EXCEPINFO& excep = CallExcepInfo();
    UINT argErr = 0;
    HRESULT hr = object->Invoke(id, flags, &params, put ? nullptr : &result, &excep, &argErr);
    if (FAILED(hr)) [[unlikely]] ThrowCallFailure(hr, excep);
    return result;
}
} // namespace detail

// An object reference as a VB Object variable holds it, with late-bound calls by name. One
// thread uses an Object at a time (it remembers the id of the member it called last); copies
// are independent.
class Object {
public:
    Object() = default;
    Object(DispatchPtr object) : p_(std::move(object)) {}
    explicit Object(IDispatch* object) : p_(object) {}
    // An object value (VT_DISPATCH or an IUnknown that has IDispatch); Nothing for Empty and
    // Nothing; anything else raises error 424 (object required).
    static Object FromVariant(const Variant& value);

    bool IsNothing() const { return !p_; }
    IDispatch* get() const { return p_.get(); }
    const DispatchPtr& Ptr() const { return p_; }
    operator Variant() const { return Variant(p_.get()); }
    template <class U>
    ComPtr<U> As() const {
        return p_.template As<U>();
    }
    friend bool operator==(const Object& a, const Object& b) { return SameObject(a.get(), b.get()); }

    template <class... A>
    Variant Call(std::string_view member, A&&... args) const {
        return InvokeNamed(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::forward<A>(args)...);
    }
    template <class... A>
    Variant Get(std::string_view member, A&&... args) const {
        return InvokeNamed(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::forward<A>(args)...);
    }
    // Let: the value is the last argument; any before it are indices (obj.Let("Item", 3, "x")).
    template <class... A>
    void Let(std::string_view member, A&&... indicesThenValue) const {
        InvokeNamed(member, DISPATCH_PROPERTYPUT, std::forward<A>(indicesThenValue)...);
    }
    template <class... A>
    void Set(std::string_view member, A&&... indicesThenObject) const {
        InvokeNamed(member, DISPATCH_PROPERTYPUTREF, std::forward<A>(indicesThenObject)...);
    }
    // By dispatch id, as the 1-based-id servers are called.
    template <class... A>
    Variant CallId(DISPID id, WORD flags, A&&... args) const {
        if constexpr (kPlainValues<A...>) {
            return InvokeValues(id, flags, std::index_sequence_for<A...>{}, std::forward<A>(args)...);
        } else {
            Arg list[] = {Arg(Variant()), Arg(std::forward<A>(args))...};
            return InvokeArgs(p_.get(), id, flags, std::span<Arg>(list).subspan(1));
        }
    }
    // The default member's value (DISPID_VALUE).
    Variant Value() const { return CallId(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD); }

    // For each: the members of the collection (via DISPID_NEWENUM), in order. f returns false
    // to stop early (Exit For).
    void ForEach(const std::function<bool(const Variant&)>& f) const;

private:
    // Arguments that are all plain values (no Named, no ByRef) go straight into the argument
    // array, last first, with nothing to resolve or write back.
    template <class... A>
    static constexpr bool kPlainValues = (!std::is_same_v<std::remove_cvref_t<A>, Arg> && ...);

    template <class... A, std::size_t... I>
    Variant InvokeValues(DISPID id, WORD flags, std::index_sequence<I...>, A&&... args) const {
        constexpr std::size_t n = sizeof...(A);
        if constexpr (n == 0) {
            return detail::InvokeValues(p_.get(), id, flags, nullptr, 0);
        } else {
            auto refs = std::forward_as_tuple(std::forward<A>(args)...);
            Variant rgvarg[n] = {Variant(std::forward<std::tuple_element_t<n - 1 - I, std::tuple<A&&...>>>(
                std::get<n - 1 - I>(refs)))...};
            return detail::InvokeValues(p_.get(), id, flags, rgvarg, static_cast<UINT>(n));
        }
    }

    template <class... A>
    Variant InvokeNamed(std::string_view member, WORD flags, A&&... args) const {
        DISPID id = CachedId(member);
        if constexpr (kPlainValues<A...>) {
            return InvokeValues(id, flags, std::index_sequence_for<A...>{}, std::forward<A>(args)...);
        } else {
            Arg list[] = {Arg(Variant()), Arg(std::forward<A>(args))...};
            return InvokeArgs(p_.get(), id, flags, std::span<Arg>(list).subspan(1), member);
        }
    }
    // The id of the member this Object called last is kept, so a loop calling one member by
    // name asks the object once. Ids are fixed for an object's life.
    DISPID CachedId(std::string_view member) const {
        // Size first, then the bytes: with a literal name the compiler compares inline.
        if (cachedObject_ == p_.get() && member.size() == cachedName_.size() &&
            __builtin_memcmp(member.data(), cachedName_.data(), member.size()) == 0) [[likely]]
            return cachedId_;
        DISPID id = MemberId(p_.get(), member);
        cachedName_.assign(member);
        cachedId_ = id;
        cachedObject_ = p_.get();
        return id;
    }

    DispatchPtr p_;
    mutable std::string cachedName_;
    mutable DISPID cachedId_ = DISPID_UNKNOWN;
    mutable const IDispatch* cachedObject_ = nullptr;
};

// For Each over a value: the elements of an array (in storage order, first index fastest) or
// the members of a collection object. f returns false to stop. Anything else raises error 13.
void ForEachIn(const Variant& group, const std::function<bool(const Variant&)>& f);

// VB's CallByName.
enum class CallType : WORD { Method = DISPATCH_METHOD, Get = DISPATCH_PROPERTYGET, Let = DISPATCH_PROPERTYPUT, Set = DISPATCH_PROPERTYPUTREF };
Variant CallByName(const Object& object, std::string_view member, CallType type, std::span<Arg> args = {});

// ---------------------------------------------------------------------------------------------
// Server side: a C++ class exposed through a member table.

// The arguments of one call as a server handler sees them, in declaration order (first
// argument is index 0), named arguments already placed. Missing ones are Variant::Missing().
class CallArgs {
public:
    // slots: one per argument, borrowed for the call; a missing argument points at a Missing value.
    explicit CallArgs(std::span<Variant* const> slots) : slots_(slots.data()), count_(slots.size()) {}
    // Positional arguments in Windows order (rgvarg[0] is the last), read in place.
    static CallArgs Positional(Variant* rgvarg, std::size_t count) {
        CallArgs a;
        a.last_ = count ? rgvarg + (count - 1) : nullptr;
        a.count_ = count;
        return a;
    }
    std::size_t Count() const { return count_; }
    bool IsMissing(std::size_t i) const { return i >= count_ || Slot(i).Deref().IsMissing(); }
    // The value (through a reference); Missing for an index past the end.
    const Variant& operator[](std::size_t i) const { return i < count_ ? Slot(i).Deref() : MissingValue(); }
    // The caller's variable when it was passed by reference, else a local copy; writing to
    // it writes back to the caller.
    Variant& Ref(std::size_t i);

private:
    CallArgs() = default;
    Variant& Slot(std::size_t i) const { return slots_ ? *slots_[i] : *(last_ - i); }
    static const Variant& MissingValue();
    Variant* const* slots_ = nullptr; // resolved slots, or null when reading last_ backwards
    Variant* last_ = nullptr;
    std::size_t count_ = 0;
};

namespace detail {

// Converting one argument to a handler's parameter type; missing non-optional -> error 449.
[[noreturn]] void ThrowArgumentNotOptional();
[[noreturn]] void ThrowWrongArgumentCount();
Object ObjectArg(const Variant& v);

template <class P>
struct ArgTraits;

template <class V>
struct ValueArg {
    using Holder = V;
    static Holder Make(CallArgs& a, std::size_t i) {
        const Variant& v = a[i]; // Missing past the end
        if (v.IsMissing()) ThrowArgumentNotOptional();
        return Convert(v);
    }
    static V Convert(const Variant& v) {
        if constexpr (std::is_same_v<V, Variant>) return v;
        else if constexpr (std::is_same_v<V, std::string>) return CStr(v);
        else if constexpr (std::is_same_v<V, bool>) return CBool(v);
        // The value already of the parameter's type converts inline.
        else if constexpr (std::is_same_v<V, std::int16_t>) return v.vt() == VT_I2 ? v.iVal() : CInt(v);
        else if constexpr (std::is_same_v<V, std::int32_t>) return v.vt() == VT_I4 ? v.lVal() : CLng(v);
        else if constexpr (std::is_same_v<V, std::uint8_t>) return CByte(v);
        else if constexpr (std::is_same_v<V, double>) return v.vt() == VT_R8 ? v.dblVal() : CDbl(v);
        else if constexpr (std::is_same_v<V, float>) return CSng(v);
        else if constexpr (std::is_same_v<V, CY>) return CCur(v);
        else if constexpr (std::is_same_v<V, Object>) return ObjectArg(v);
        else if constexpr (std::is_same_v<V, DispatchPtr>) return ObjectArg(v).Ptr();
        else static_assert(sizeof(V) == 0, "unsupported parameter type");
    }
    static V&& Pass(Holder& h) { return std::move(h); }
    static void Back(CallArgs&, std::size_t, Holder&) {}
};

// By value: converted from the argument.
template <class P>
struct ArgTraits : ValueArg<P> {};

// By const reference: as by value.
template <class P>
struct ArgTraits<const P&> : ArgTraits<P> {};

template <>
struct ArgTraits<const Variant&> {
    using Holder = const Variant*;
    static Holder Make(CallArgs& a, std::size_t i) { return &a[i]; }
    static const Variant& Pass(Holder& h) { return *h; }
    static void Back(CallArgs&, std::size_t, Holder&) {}
};

template <>
struct ArgTraits<Variant&> {
    using Holder = Variant*;
    static Holder Make(CallArgs& a, std::size_t i) { return &a.Ref(i); }
    static Variant& Pass(Holder& h) { return *h; }
    static void Back(CallArgs&, std::size_t, Holder&) {}
};

template <>
struct ArgTraits<CallArgs&> {
    using Holder = CallArgs*;
    static Holder Make(CallArgs& a, std::size_t) { return &a; }
    static CallArgs& Pass(Holder& h) { return *h; }
    static void Back(CallArgs&, std::size_t, Holder&) {}
};

template <class V>
struct ArgTraits<std::optional<V>> {
    using Holder = std::optional<V>;
    static Holder Make(CallArgs& a, std::size_t i) {
        if (a.IsMissing(i)) return std::nullopt;
        return ValueArg<V>::Convert(a[i]);
    }
    static Holder&& Pass(Holder& h) { return std::move(h); }
    static void Back(CallArgs&, std::size_t, Holder&) {}
};

// Typed by-reference parameter (std::string&, std::int16_t&, ...): converted in, written back.
template <class V>
    requires(!std::is_const_v<V> && !std::is_same_v<V, Variant> && !std::is_same_v<V, CallArgs>)
struct ArgTraits<V&> {
    using Holder = V;
    static Holder Make(CallArgs& a, std::size_t i) {
        if (a.IsMissing(i)) ThrowArgumentNotOptional();
        return ValueArg<V>::Convert(a[i]);
    }
    static V& Pass(Holder& h) { return h; }
    static void Back(CallArgs& a, std::size_t i, Holder& h) { a.Ref(i).Assign(Variant(h)); }
};

// A handler's result as a Variant; a std::vector of Variants or texts becomes a 0-based array.
template <class R>
Variant ToResult(R&& r) {
    if constexpr (std::is_same_v<std::remove_cvref_t<R>, Variant>) return std::forward<R>(r);
    else if constexpr (std::is_same_v<std::remove_cvref_t<R>, std::vector<Variant>>)
        return Variant(SafeArray::FromValues(std::forward<R>(r)));
    else if constexpr (std::is_same_v<std::remove_cvref_t<R>, std::vector<std::string>>) {
        SafeArray a = SafeArray::Vector(VT_BSTR, 0, static_cast<LONG>(r.size()) - 1);
        for (std::size_t i = 0; i < r.size(); ++i) a.Elements()[i] = Variant(r[i]);
        return Variant(std::move(a));
    }
    else return Variant(std::forward<R>(r));
}

// Whether a parameter counts toward the positional arguments (CallArgs& takes them all).
template <class P>
constexpr bool kIsRest = std::is_same_v<P, CallArgs&>;

template <class R, class... P, class T, class Fn, std::size_t... I>
Variant CallWith(T& self, Fn fn, CallArgs& a, std::index_sequence<I...>) {
    if constexpr (!(kIsRest<P> || ...)) {
        if (a.Count() > sizeof...(P)) ThrowWrongArgumentCount();
    }
    std::tuple<typename ArgTraits<P>::Holder...> holders{ArgTraits<P>::Make(a, I)...};
    if constexpr (std::is_void_v<R>) {
        (self.*fn)(ArgTraits<P>::Pass(std::get<I>(holders))...);
        (ArgTraits<P>::Back(a, I, std::get<I>(holders)), ...);
        return Variant();
    } else {
        Variant result = ToResult((self.*fn)(ArgTraits<P>::Pass(std::get<I>(holders))...));
        (ArgTraits<P>::Back(a, I, std::get<I>(holders)), ...);
        return result;
    }
}

template <class T, class C, class R, class... P>
Variant CallWithMember(T& self, R (C::*fn)(P...), CallArgs& a) {
    return CallWith<R, P...>(self, fn, a, std::index_sequence_for<P...>{});
}
template <class T, class C, class R, class... P>
Variant CallWithMember(T& self, R (C::*fn)(P...) const, CallArgs& a) {
    return CallWith<R, P...>(self, fn, a, std::index_sequence_for<P...>{});
}

// A member function adapted to a handler: converts the arguments to its parameter types and
// can store its result straight into the caller's result.
template <class T, class Fn>
struct MemberCall {
    Fn fn;
    Variant operator()(T& self, CallArgs& a) const { return CallWithMember(self, fn, a); }
    void Into(T& self, CallArgs& a, Variant* result) const {
        if constexpr (ReturnsVoid(static_cast<Fn>(nullptr))) {
            CallWithMember(self, fn, a);
            if (result && !result->IsEmpty()) *result = Variant();
        } else if (result) {
            *result = CallWithMember(self, fn, a);
        } else {
            CallWithMember(self, fn, a);
        }
    }

private:
    template <class C, class R, class... P>
    static constexpr bool ReturnsVoid(R (C::*)(P...)) { return std::is_void_v<R>; }
    template <class C, class R, class... P>
    static constexpr bool ReturnsVoid(R (C::*)(P...) const) { return std::is_void_v<R>; }
};

// One handler of a member: any callable taking (T&, CallArgs&) and returning a Variant. Small
// plain callables (a member function with its adapter, a data member pointer) are kept inline
// and called through one plain function pointer; others go through a std::function.
template <class T>
class Handler {
public:
    Handler() noexcept = default;
    Handler(std::nullptr_t) noexcept {}
    template <class Fn>
        requires(!std::is_same_v<std::remove_cvref_t<Fn>, Handler> &&
                 std::is_invocable_r_v<Variant, std::decay_t<Fn>&, T&, CallArgs&>)
    Handler(Fn&& fn) {
        using F = std::decay_t<Fn>;
        if constexpr (sizeof(F) <= sizeof(Storage) && alignof(F) <= alignof(Storage) &&
                      std::is_trivially_copyable_v<F> && std::is_invocable_r_v<Variant, const F&, T&, CallArgs&>) {
            ::new (static_cast<void*>(storage_.bytes)) F(std::forward<Fn>(fn));
            call_ = [](const Handler& h, T& self, CallArgs& a, Variant* result) {
                const F& f = *std::launder(reinterpret_cast<const F*>(h.storage_.bytes));
                if constexpr (requires { f.Into(self, a, result); }) f.Into(self, a, result);
                else if (result) *result = f(self, a);
                else f(self, a);
            };
        } else {
            other_ = std::function<Variant(T&, CallArgs&)>(std::forward<Fn>(fn));
            call_ = [](const Handler& h, T& self, CallArgs& a, Variant* result) {
                if (result) *result = h.other_(self, a);
                else h.other_(self, a);
            };
        }
    }

    explicit operator bool() const noexcept { return call_ != nullptr; }
    Variant operator()(T& self, CallArgs& args) const {
        Variant result;
        call_(*this, self, args, &result);
        return result;
    }
    // Calls with the result stored into *result (none when null).
    void Into(T& self, CallArgs& args, Variant* result) const { call_(*this, self, args, result); }

private:
    struct Storage {
        alignas(void*) unsigned char bytes[2 * sizeof(void*)];
    };
    void (*call_)(const Handler&, T&, CallArgs&, Variant*) = nullptr;
    Storage storage_{};
    std::function<Variant(T&, CallArgs&)> other_;
};

// A handler from a member function (arguments converted to its parameter types) or from any
// callable taking (T&, CallArgs&) and returning a Variant.
template <class T, class Fn>
Handler<T> MakeHandler(Fn fn) {
    if constexpr (std::is_member_function_pointer_v<Fn>)
        return Handler<T>(MemberCall<T, Fn>{fn});
    else
        return Handler<T>(std::move(fn));
}

} // namespace detail

// One entry of a server's member table.
template <class T>
struct Member {
    static constexpr DISPID kPosition = INT32_MIN;
    std::string name;
    DISPID id = kPosition; // by default the member's 1-based position in the table
    detail::Handler<T> method;
    detail::Handler<T> get;
    detail::Handler<T> let;
    detail::Handler<T> set;
    std::vector<std::string> params; // parameter names, for named arguments
    bool isDefault = false;
    bool isEnum = false;

    Member&& Id(DISPID value) && {
        id = value;
        return std::move(*this);
    }
    Member&& Default() && {
        isDefault = true;
        return std::move(*this);
    }
    Member&& Params(std::vector<std::string> names) && {
        params = std::move(names);
        return std::move(*this);
    }
};

template <class T, class Fn>
Member<T> Method(std::string name, Fn fn) {
    Member<T> m;
    m.name = std::move(name);
    m.method = detail::MakeHandler<T>(fn);
    return m;
}
template <class T, class G>
Member<T> PropertyGet(std::string name, G get) {
    Member<T> m;
    m.name = std::move(name);
    m.get = detail::MakeHandler<T>(get);
    return m;
}
// A property with get and let (value semantics) handlers; let takes any indices first and the
// value last.
template <class T, class G, class L>
Member<T> Property(std::string name, G get, L let) {
    Member<T> m = PropertyGet<T>(std::move(name), get);
    m.let = detail::MakeHandler<T>(let);
    return m;
}
// A property with get and set (object reference) handlers.
template <class T, class G, class S>
Member<T> ObjectProperty(std::string name, G get, S set) {
    Member<T> m = PropertyGet<T>(std::move(name), get);
    m.set = detail::MakeHandler<T>(set);
    return m;
}
// A public data member exposed as a property with get and let (the VB class's public field).
template <class T, class V>
Member<T> Field(std::string name, V T::*field) {
    Member<T> m;
    m.name = std::move(name);
    m.get = [field](T& self, CallArgs& a) {
        if (a.Count() != 0) detail::ThrowWrongArgumentCount();
        return Variant(self.*field);
    };
    m.let = [field](T& self, CallArgs& a) {
        if (a.Count() != 1) detail::ThrowWrongArgumentCount();
        self.*field = detail::ValueArg<V>::Convert(a[0]);
        return Variant();
    };
    return m;
}
// An enumerator over a snapshot of values.
ComPtr<IEnumVARIANT> MakeEnumerator(std::vector<Variant> values);

// The collection's enumerator for for-each: fn returns the members as a std::vector<Variant>.
template <class T, class Fn>
Member<T> NewEnum(Fn fn) {
    Member<T> m;
    m.name = "_NewEnum";
    m.id = DISPID_NEWENUM;
    m.isEnum = true;
    m.get = [fn](T& self, CallArgs& a) {
        if (a.Count() != 0) detail::ThrowWrongArgumentCount();
        ComPtr<IEnumVARIANT> e = MakeEnumerator((self.*fn)());
        return Variant(static_cast<IUnknown*>(e.get()));
    };
    m.method = m.get;
    return m;
}

// Member names compare case-insensitively (ASCII), without allocating on lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(c | 0x20)) * 1099511628211ull;
        return h;
    }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// A class's members, with a case-insensitive name index built once per class.
template <class T>
class MemberTable {
public:
    MemberTable(std::initializer_list<Member<T>> members) : members_(members) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            Member<T>& m = members_[i];
            if (m.id == Member<T>::kPosition) m.id = static_cast<DISPID>(i + 1);
            byName_.emplace(m.name, i);
            byId_.emplace(m.id, i);
            if (m.isDefault) byId_[DISPID_VALUE] = i;
        }
        // Ids 0 to a few hundred (positions, the default member) index a table directly.
        for (auto& [id, index] : byId_)
            if (id >= 0 && id < 512) {
                if (static_cast<std::size_t>(id) >= bySmallId_.size()) bySmallId_.resize(static_cast<std::size_t>(id) + 1, kNone);
                bySmallId_[static_cast<std::size_t>(id)] = index;
            }
    }
    const Member<T>* ById(DISPID id) const {
        if (id >= 0 && static_cast<std::size_t>(id) < bySmallId_.size()) {
            std::size_t i = bySmallId_[static_cast<std::size_t>(id)];
            return i == kNone ? nullptr : &members_[i];
        }
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : &members_[it->second];
    }
    const Member<T>* ByName(std::string_view name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &members_[it->second];
    }
    const std::vector<Member<T>>& All() const { return members_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Member<T>> members_;
    std::vector<std::size_t> bySmallId_;
    std::unordered_map<std::string, std::size_t, NameHash, NameEqual> byName_;
    std::unordered_map<DISPID, std::size_t> byId_;
};

namespace detail {
// Live-object counts per loaded module (keyed by the module holding addressInModule).
std::atomic<long>* ModuleCounter(const void* addressInModule);
// The call machinery shared by every Dispatchable: resolves arguments and turns exceptions
// into HRESULT and EXCEPINFO.
HRESULT InvokeHandler(const std::function<Variant(CallArgs&)>& handler, const std::vector<std::string>* params,
                      WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
// A handler's exception, caught by catch (...), as the HRESULT (and EXCEPINFO) for the caller.
[[gnu::cold]] HRESULT ReportHandlerFailure(EXCEPINFO* pExcepInfo);
// Calls with at most this many arguments, all positional, resolve them without allocating.
inline constexpr std::size_t kPositionalSlots = 8;
// The same over a plain function and its context, so a call builds no std::function.
using HandlerThunk = Variant (*)(void* context, CallArgs& args);
HRESULT InvokeThunk(HandlerThunk thunk, void* context, const std::vector<std::string>* params, WORD wFlags,
                    DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
HRESULT NamesToIds(const char* const* rgszNames, UINT cNames, DISPID* rgDispId, DISPID memberId,
                   const std::vector<std::string>* params);
} // namespace detail

// Event sinks of one object, fired synchronously on the calling thread.
class EventSource final : public IEventSource {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Advise(IDispatch* pSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;

    void SetOwner(IUnknown* owner) { owner_ = owner; }
    bool HasSinks() const;
    // Calls the event on every sink connected now, in connection order, before returning. A sink
    // without the event is skipped; a sink's failure raises it as a VbError after all sinks ran.
    template <class... A>
    void Fire(std::string_view event, A&&... args) {
        Arg list[] = {Arg(Variant()), Arg(std::forward<A>(args))...};
        FireArgs(event, std::span<Arg>(list).subspan(1));
    }
    void FireArgs(std::string_view event, std::span<Arg> args);
    void DisconnectAll();

private:
    IUnknown* owner_ = nullptr; // borrowed: the object that embeds this source
    mutable std::mutex mutex_;
    DWORD nextCookie_ = 1;
    std::vector<std::pair<DWORD, DispatchPtr>> sinks_;
};

// Base of a server class: reference counting, module object count, IDispatch over T's member
// table (T provides `static const MemberTable<T>& Members();`), an event source, and any early
// bound interface Face (derived from IDispatch, with its own kIid) the class implements too.
// Objects are created with MakeObject and destroyed by their last Release.
template <class T, class Face = IDispatch>
class Dispatchable : public Face {
    static_assert(std::is_base_of_v<IDispatch, Face>, "Face must derive from IDispatch");

public:
    Dispatchable() {
        events_.SetOwner(static_cast<Face*>(this));
        Counter()->fetch_add(1, std::memory_order_relaxed);
    }
    Dispatchable(const Dispatchable&) = delete;
    Dispatchable& operator=(const Dispatchable&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        if (riid == IUnknown::kIid || riid == IDispatch::kIid || riid == Face::kIid) {
            *ppvObject = static_cast<Face*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IEventSource::kIid) {
            *ppvObject = static_cast<IEventSource*>(&events_);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override {
        long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<T*>(this);
        return static_cast<ULONG>(left);
    }

    HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) override {
        if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
        const Member<T>* m = Table().ByName(rgszNames[0]);
        return detail::NamesToIds(rgszNames, cNames, rgDispId, m ? m->id : DISPID_UNKNOWN,
                                  m ? &m->params : nullptr);
    }

    HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        const Member<T>* m = Table().ById(dispIdMember);
        if (!m) return DISP_E_MEMBERNOTFOUND;
        const detail::Handler<T>* h = nullptr;
        if (wFlags & DISPATCH_PROPERTYPUTREF) h = m->set ? &m->set : (m->let ? &m->let : nullptr);
        else if (wFlags & DISPATCH_PROPERTYPUT) h = m->let ? &m->let : (m->set ? &m->set : nullptr);
        else if ((wFlags & DISPATCH_METHOD) && m->method) h = &m->method;
        else if ((wFlags & DISPATCH_PROPERTYGET) && m->get) h = &m->get;
        // A get of a method, or a call of a property, is answered as the other: callers
        // written for a type library's flags and VB's late binding both reach the member.
        else if (wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) h = m->get ? &m->get : (m->method ? &m->method : nullptr);
        if (!h) return DISP_E_MEMBERNOTFOUND;
        // The caller holds a reference for the length of the call, as COM requires.
        if (pDispParams && pDispParams->cNamedArgs == 0 && !(wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
            (pDispParams->cArgs == 0 || pDispParams->rgvarg)) {
            // Positional arguments only (most calls): the array is read backwards in place.
            try {
                CallArgs args = CallArgs::Positional(pDispParams->rgvarg, pDispParams->cArgs);
                h->Into(*static_cast<T*>(this), args, pVarResult);
                return S_OK;
            } catch (...) {
                return detail::ReportHandlerFailure(pExcepInfo);
            }
        }
        struct Call {
            T* self;
            const detail::Handler<T>* handler;
        } call{static_cast<T*>(this), h};
        return detail::InvokeThunk(
            [](void* context, CallArgs& a) {
                Call& c = *static_cast<Call*>(context);
                return (*c.handler)(*c.self, a);
            },
            &call, &m->params, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }

    // Counted reference to this object (for handing it out from a member).
    ComPtr<T> Self() { return ComPtr<T>(static_cast<T*>(this)); }
    EventSource& Events() { return events_; }

protected:
    virtual ~Dispatchable() {
        events_.DisconnectAll();
        Counter()->fetch_sub(1, std::memory_order_relaxed);
    }

private:
    // The class's table, looked up once: T::Members() builds it and is too big to inline into
    // every call.
    static const MemberTable<T>& Table() {
        static const MemberTable<T>& table = T::Members();
        return table;
    }
    static std::atomic<long>* Counter() {
        static std::atomic<long>* counter = detail::ModuleCounter(reinterpret_cast<const void*>(&Dispatchable::Counter));
        return counter;
    }

    std::atomic<long> refs_{0};
    EventSource events_;
};

// Makes a server object; the result holds the first reference.
template <class T, class... A>
ComPtr<T> MakeObject(A&&... args) {
    return ComPtr<T>(new T(std::forward<A>(args)...));
}

// Live Dispatchable objects of the module that holds addressInModule.
long ModuleObjectCount(const void* addressInModule);

} // namespace vyk::com

using IUnknown = vyk::com::IUnknown;
using IDispatch = vyk::com::IDispatch;
using IEnumVARIANT = vyk::com::IEnumVARIANT;
using DISPPARAMS = vyk::com::DISPPARAMS;
using DISPID = vyk::com::DISPID;
using vyk::com::DISPID_NEWENUM;
using vyk::com::DISPID_PROPERTYPUT;
using vyk::com::DISPID_UNKNOWN;
using vyk::com::DISPID_VALUE;
