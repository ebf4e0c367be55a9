// Late-bound calls: the client's argument packing, the server's argument resolution and error
// reporting, enumerators, event sources and per-module object counts.
#include "platform/com/dispatch.h"

#include <dlfcn.h>

#include <new>
#include <map>
#include <mutex>

namespace vyk::com {

// Folds ASCII letters only, independent of the locale: "Count" equals "COUNT", while bytes outside
// A-Z must match exactly. Names of different length are unequal at once.
bool NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Two interface pointers to one object may differ in address, so identity is decided by what each
// returns for IUnknown, which COM requires to be the same pointer every time. Two nulls count as
// the same object, one null does not.
bool SameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    UnknownPtr ua, ub;
    a->QueryInterface(IUnknown::kIid, ua.put_void());
    b->QueryInterface(IUnknown::kIid, ub.put_void());
    // The test of ua keeps two failed queries, both leaving null, from comparing equal.
    return ua && ua.get() == ub.get();
}

// ---- client side -----------------------------------------------------------------------------

namespace {

// Small argument lists live on the stack; a call with more arguments allocates.
constexpr std::size_t kInlineArgs = 8;

// Up to n elements, on the stack when few; Emplace constructs them in order.
template <class T>
class SmallBuffer {
public:
    // Reserves raw storage only; no T exists until Emplace builds it. With n = 8 the inline bytes
    // are used, with n = 9 the heap.
    explicit SmallBuffer(std::size_t n) : capacity_(n) {
        data_ = n > kInlineArgs ? static_cast<T*>(::operator new(n * sizeof(T))) : reinterpret_cast<T*>(inline_);
    }
    ~SmallBuffer() {
        // size_ counts the elements really constructed, so an exception halfway through filling
        // destroys just those.
        for (std::size_t i = 0; i < size_; ++i) data_[i].~T();
        if (capacity_ > kInlineArgs) ::operator delete(data_);
    }
    // data_ may point into the object's own inline_ bytes, so a member-wise copy would refer to
    // the wrong buffer.
    SmallBuffer(const SmallBuffer&) = delete;
    SmallBuffer& operator=(const SmallBuffer&) = delete;
    template <class... A>
    void Emplace(A&&... args) {
        // There is no capacity check: callers must not emplace more than the n given to the
        // constructor.
        new (data_ + size_) T(std::forward<A>(args)...);
        ++size_;
    }
    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }

private:
    std::size_t capacity_;
    std::size_t size_ = 0;
    T* data_;
    alignas(T) unsigned char inline_[kInlineArgs * sizeof(T)];
};

} // namespace

// Turns a member name into its id for a later Invoke. A null object raises the VB error here,
// before any call is made on it.
DISPID MemberId(IDispatch* object, std::string_view name) {
    if (!object) RaiseVbError(vbErrObjectNotSet);
    char stackName[64];
    std::string heapName;
    const char* cname;
    // A string_view need not end in a zero byte, but GetIDsOfNames takes C strings, hence the
    // copy. The strict comparison leaves room for the terminator: names of up to 63 bytes stay on
    // the stack.
    if (name.size() < sizeof stackName) {
        name.copy(stackName, name.size());
        stackName[name.size()] = '\0';
        cname = stackName;
    } else {
        heapName.assign(name);
        cname = heapName.c_str();
    }
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(&cname, 1, &id);
    // An unknown name is reported as a missing member, because the only name looked up here is the
    // member itself.
    if (FAILED(hr)) throw VbError::FromHresult(hr == DISP_E_UNKNOWNNAME ? DISP_E_MEMBERNOTFOUND : hr);
    return id;
}

namespace detail {

// The thread's EXCEPINFO lives in plain thread storage, made on the thread's first call: it
// holds no memory between calls, and plain thread data needs no guard per access.
constinit thread_local EXCEPINFO* tCallExcepInfo = nullptr;
namespace {
alignas(EXCEPINFO) thread_local unsigned char tExcepInfo[sizeof(EXCEPINFO)];
} // namespace

// Builds the EXCEPINFO in the thread's raw bytes and records its address in tCallExcepInfo. No
// destructor is registered for it, so whatever a call leaves inside must be emptied by the code
// that reads it, as ThrowCallFailure does.
EXCEPINFO& MakeCallExcepInfo() {
    tCallExcepInfo = ::new (static_cast<void*>(tExcepInfo)) EXCEPINFO();
    return *tCallExcepInfo;
}

void ThrowCallFailure(HRESULT hr, EXCEPINFO& excep) {
    // The slot is shared by all calls on the thread, nested ones included. Emptying it before
    // throwing keeps this failure's details out of the next call's error.
    EXCEPINFO taken = std::exchange(excep, EXCEPINFO{});
    throw VbError::FromHresult(hr, &taken);
}

void ThrowBadPlainCall(bool objectMissing) { RaiseVbError(objectMissing ? vbErrObjectNotSet : vbErrWrongArguments); }

} // namespace detail

// Client half of a late-bound call: packs args into DISPPARAMS, invokes, then copies by-reference
// results back. For a property put the last element of args is the new value. The member name is
// needed only when some argument is named.
Variant InvokeArgs(IDispatch* object, DISPID id, WORD flags, std::span<Arg> args, std::string_view member) {
    if (!object) RaiseVbError(vbErrObjectNotSet);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && args.empty()) RaiseVbError(vbErrWrongArguments);

    std::size_t named = 0;
    for (Arg& a : args)
        if (!a.Name().empty()) ++named;
    const std::size_t total = args.size();
    // A put value travels as a named argument with the id DISPID_PROPERTYPUT, so it takes one slot
    // more than the caller's own named arguments.
    const std::size_t namedSlots = named + (put ? 1 : 0);

    SmallBuffer<Variant> rgvarg(total);
    SmallBuffer<DISPID> namedIds(namedSlots);
    for (std::size_t k = 0; k < namedSlots; ++k) namedIds.Emplace(DISPID_UNKNOWN);

    // Named arguments' ids, from the member and parameter names.
    if (named) {
        // Parameter names can be resolved only together with their member, which must be the first
        // name passed to GetIDsOfNames.
        if (member.empty()) RaiseVbError(vbErrNamedArgument);
        std::vector<std::string> names{std::string(member)};
        for (Arg& a : args)
            if (!a.Name().empty()) names.emplace_back(a.Name());
        std::vector<const char*> cnames;
        // The pointers are taken only after names is complete; a later growth of the vector would
        // move the strings and leave them dangling.
        for (auto& n : names) cnames.push_back(n.c_str());
        std::vector<DISPID> ids(cnames.size(), DISPID_UNKNOWN);
        HRESULT hr = object->GetIDsOfNames(cnames.data(), static_cast<UINT>(cnames.size()), ids.data());
        if (FAILED(hr)) RaiseVbError(vbErrNamedArgument);
        // ids[0] belongs to the member, so parameter k is at ids[k + 1]; on a put, namedIds[0] is
        // kept for the put value.
        for (std::size_t k = 0; k < named; ++k) namedIds[(put ? 1 : 0) + k] = ids[k + 1];
    }

    // rgvarg: [put value][named...][positional, last first]. A value passed by value moves in
    // (the Arg ends with the call); a typed by-reference one is passed as a reference to it.
    auto pass = [&rgvarg](Arg& a) {
        if (a.HasWriteback()) rgvarg.Emplace(Variant::Ref(a.Value()));
        else rgvarg.Emplace(std::move(a.Value()));
    };
    // For Item(1, 2) = 9, args is {1, 2, 9}, rgvarg becomes {9, 2, 1} and namedIds
    // {DISPID_PROPERTYPUT}. For a method call f(1, 2, x:=3), rgvarg becomes {3, 2, 1} and namedIds
    // {id of x}.
    if (put) {
        namedIds[0] = DISPID_PROPERTYPUT;
        pass(args[total - 1]);
    }
    std::size_t positionalEnd = put ? total - 1 : total;
    // Named arguments go in forward order, the order in which their ids were collected, because
    // rgvarg[k] is matched with namedIds[k].
    for (std::size_t i = 0; i < positionalEnd; ++i)
        if (!args[i].Name().empty()) pass(args[i]);
    for (std::size_t i = positionalEnd; i-- > 0;)
        if (args[i].Name().empty()) pass(args[i]);

    DISPPARAMS params;
    params.rgvarg = rgvarg.data();
    params.cArgs = static_cast<UINT>(total);
    params.rgdispidNamedArgs = namedSlots ? namedIds.data() : nullptr;
    params.cNamedArgs = static_cast<UINT>(namedSlots);

    Variant result;
    EXCEPINFO& excep = detail::CallExcepInfo();
    UINT argErr = 0;
    // A put yields no value, so no result pointer is passed and the function returns an Empty
    // Variant.
    HRESULT hr = object->Invoke(id, flags, &params, put ? nullptr : &result, &excep, &argErr);
    if (FAILED(hr)) detail::ThrowCallFailure(hr, excep);
    // Reached only after success: a failed call throws above and leaves the caller's typed
    // variables without a write-back.
    for (Arg& a : args) a.WriteBack();
    return result;
}

// Empty and Nothing both give an Object that holds null; the error for using it comes later, at
// the first call. Null, numbers and texts raise "object required" here.
Object Object::FromVariant(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.IsEmpty()) return Object();
    if (!v.IsObject()) RaiseVbError(vbErrObjectRequired);
    IUnknown* unk = v.punkVal();
    if (!unk) return Object();
    if (v.Type() == VT_DISPATCH) return Object(static_cast<IDispatch*>(unk));
    // A value held as plain IUnknown has to be asked for IDispatch, since late-bound calls go
    // through that interface.
    DispatchPtr disp;
    if (FAILED(unk->QueryInterface(IDispatch::kIid, disp.put_void()))) RaiseVbError(vbErrObjectRequired);
    return Object(std::move(disp));
}

// Implements For Each over an object: fetches its enumerator through DISPID_NEWENUM and hands f
// one item at a time until the items run out or f returns false.
void Object::ForEach(const std::function<bool(const Variant&)>& f) const {
    if (!p_) RaiseVbError(vbErrObjectNotSet);
    Variant enumValue = CallId(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    if (!enumValue.IsObject() || enumValue.IsNothing()) RaiseVbError(vbErrTypeMismatch);
    ComPtr<IEnumVARIANT> e;
    if (FAILED(enumValue.punkVal()->QueryInterface(IEnumVARIANT::kIid, e.put_void())) || !e)
        RaiseVbError(vbErrTypeMismatch);
    for (;;) {
        // Declared inside the loop so that every Next call writes into a fresh Empty Variant.
        Variant item;
        ULONG fetched = 0;
        HRESULT hr = e->Next(1, &item, &fetched);
        if (FAILED(hr)) throw VbError::FromHresult(hr);
        // The end is recognised by the count, not by the return code: S_FALSE is a success code
        // and passes the FAILED test.
        if (fetched == 0) break;
        if (!f(item)) break;
    }
}

// Walks an array or an object's enumerator with the same callback. Nothing passes the object test
// but then raises "object not set" in ForEach; Empty, like any other non-object, raises a type
// mismatch.
void ForEachIn(const Variant& group, const std::function<bool(const Variant&)>& f) {
    const Variant& v = group.Deref();
    if (v.IsArray()) {
        // A snapshot: the loop body may change the array it walks.
        std::vector<Variant> elements = v.Array().Elements();
        for (const Variant& e : elements)
            if (!f(e)) return;
        return;
    }
    if (!v.IsObject()) RaiseVbError(vbErrTypeMismatch);
    Object::FromVariant(v).ForEach(f);
}

Variant CallByName(const Object& object, std::string_view member, CallType type, std::span<Arg> args) {
    DISPID id = MemberId(object.get(), member);
    // The CallType value is passed on unchanged as the invoke flags, so its enumerators must equal
    // the DISPATCH_ constants. The member name goes along so that named arguments can be resolved.
    return InvokeArgs(object.get(), id, static_cast<WORD>(type), args, member);
}

// ---- server side -----------------------------------------------------------------------------

const Variant& CallArgs::MissingValue() {
    static const Variant missing = Variant::Missing();
    return missing;
}

// Deref follows a by-reference Variant, so an assignment through the result reaches the caller's
// variable rather than the argument slot.
Variant& CallArgs::Ref(std::size_t i) {
    if (i >= count_) detail::ThrowArgumentNotOptional();
    return Slot(i).Deref();
}

namespace detail {

void ThrowArgumentNotOptional() { RaiseVbError(vbErrArgumentNotOptional); }
void ThrowWrongArgumentCount() { RaiseVbError(vbErrWrongArguments); }
Object ObjectArg(const Variant& v) { return Object::FromVariant(v); }

// Gives each parameter name its position in params as id, which InvokeThunk later uses directly as
// a slot index: with params {"Key", "Item"}, "item" gets 1. Every output is filled even when the
// result is DISP_E_UNKNOWNNAME, so the unresolved names can be told apart.
HRESULT NamesToIds(const char* const* rgszNames, UINT cNames, DISPID* rgDispId, DISPID memberId,
                   const std::vector<std::string>* params) {
    rgDispId[0] = memberId;
    bool allKnown = memberId != DISPID_UNKNOWN;
    NameEqual eq;
    for (UINT i = 1; i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
        if (params && rgszNames[i])
            for (std::size_t k = 0; k < params->size(); ++k)
                if (eq((*params)[k], rgszNames[i])) rgDispId[i] = static_cast<DISPID>(k);
        if (rgDispId[i] == DISPID_UNKNOWN) allKnown = false;
    }
    return allKnown ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT InvokeHandler(const std::function<Variant(CallArgs&)>& handler, const std::vector<std::string>* params,
                      WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr) {
    // Adapts a std::function to the plain function pointer and context that InvokeThunk takes. The
    // lambda captures nothing, so it converts to a pointer, and it restores the const that the
    // cast below removes.
    return InvokeThunk(
        [](void* context, CallArgs& a) { return (*static_cast<const std::function<Variant(CallArgs&)>*>(context))(a); },
        const_cast<std::function<Variant(CallArgs&)>*>(&handler), params, wFlags, pDispParams, pVarResult,
        pExcepInfo, puArgErr);
}

// Must be called from inside a catch block: it rethrows the current exception to find its type,
// and a bare throw with none active ends the program. Callers thereby get an HRESULT instead of a
// C++ exception crossing the interface.
HRESULT ReportHandlerFailure(EXCEPINFO* pExcepInfo) {
    try {
        throw;
    } catch (const VbError& e) {
        if (pExcepInfo) e.ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        if (pExcepInfo) VbError(vbErrInternal, e.what()).ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    } catch (...) {
        if (pExcepInfo) VbError(vbErrInternal).ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    }
}

namespace {

// Positional arguments only (most calls): their slots are the array read backwards.
HRESULT InvokePositional(HandlerThunk thunk, void* context, DISPPARAMS& dp, VARIANT* pVarResult,
                         EXCEPINFO* pExcepInfo) {
    try {
        Variant* slots[kPositionalSlots];
        // rgvarg holds the last argument first: for f(1, 2, 3) it is {3, 2, 1}, and slots[0]
        // points to rgvarg[2]. The array has a fixed size, so InvokeThunk checks cArgs against
        // kPositionalSlots before calling.
        for (UINT i = 0; i < dp.cArgs; ++i) slots[i] = &dp.rgvarg[dp.cArgs - 1 - i];
        CallArgs args(std::span<Variant* const>(slots, dp.cArgs));
        if (pVarResult) *pVarResult = thunk(context, args);
        else thunk(context, args);
        return S_OK;
    } catch (...) {
        return ReportHandlerFailure(pExcepInfo);
    }
}

} // namespace

// Server half of a call: puts the arguments back into declaration order as pointers to the
// caller's Variants, runs the handler and turns exceptions into HRESULTs. Nothing is copied on the
// way in, so the handler can write to by-reference arguments.
HRESULT InvokeThunk(HandlerThunk thunk, void* context, const std::vector<std::string>* params, WORD wFlags,
                    DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    static DISPPARAMS noArgs;
    DISPPARAMS& dp = pDispParams ? *pDispParams : noArgs;
    // These checks come before any subtraction or indexing: cArgs - cNamedArgs is unsigned and
    // would wrap if there were more named arguments than arguments.
    if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
        return E_INVALIDARG;
    const bool put = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (dp.cNamedArgs == 0 && !put && dp.cArgs <= kPositionalSlots)
        return InvokePositional(thunk, context, dp, pVarResult, pExcepInfo);
    try {
        // Where each named argument goes; the put value goes after every other argument.
        std::size_t positional = dp.cArgs - dp.cNamedArgs;
        std::size_t count = positional;
        Variant* putValue = nullptr;
        for (UINT k = 0; k < dp.cNamedArgs; ++k) {
            DISPID id = dp.rgdispidNamedArgs[k];
            if (id == DISPID_PROPERTYPUT && put) {
                putValue = &dp.rgvarg[k];
                continue;
            }
            // An id is valid only as a position in params. Without a parameter list no named
            // argument is accepted, apart from the put value.
            if (id < 0 || !params || static_cast<std::size_t>(id) >= params->size()) {
                // Named arguments come first in rgvarg, so k is also the index of the offending
                // value there.
                if (puArgErr) *puArgErr = k;
                return DISP_E_PARAMNOTFOUND;
            }
            // Makes room up to the highest named position: two positional arguments and one with
            // id 3 give count = 4, and slot 2 stays missing.
            count = std::max(count, static_cast<std::size_t>(id) + 1);
        }
        if (put && !putValue) {
            // A put without the named value takes the first positional argument as the value.
            if (positional == 0) return DISP_E_BADPARAMCOUNT;
            putValue = &dp.rgvarg[dp.cNamedArgs];
            --positional;
            count = std::max(count, positional);
        }
        // A local instead of the shared MissingValue, because handlers receive writable pointers
        // and a write must not carry over into later calls.
        Variant missing = Variant::Missing();
        SmallBuffer<Variant*> slots(count + (putValue ? 1 : 0));
        for (std::size_t i = 0; i < count + (putValue ? 1 : 0); ++i) slots.Emplace(&missing);
        // Positional argument i (declaration order) is rgvarg[cArgs - 1 - i].
        for (std::size_t i = 0; i < positional; ++i) slots[i] = &dp.rgvarg[dp.cArgs - 1 - i];
        for (UINT k = 0; k < dp.cNamedArgs; ++k) {
            DISPID id = dp.rgdispidNamedArgs[k];
            // The put value's id is negative and must not be used as an index.
            if (id == DISPID_PROPERTYPUT && put) continue;
            slots[static_cast<std::size_t>(id)] = &dp.rgvarg[k];
        }
        // Uses the extra slot reserved above. For Item(1, 2) = 9 sent with a named put value, the
        // handler sees {1, 2, 9}.
        if (putValue) slots[count++] = putValue;
        CallArgs args(std::span<Variant* const>(slots.data(), count));
        // Held in a local first, so a handler that throws leaves *pVarResult untouched.
        Variant result = thunk(context, args);
        if (pVarResult) *pVarResult = std::move(result);
        return S_OK;
    } catch (const VbError& e) {
        if (pExcepInfo) e.ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        if (pExcepInfo) VbError(vbErrInternal, e.what()).ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    } catch (...) {
        if (pExcepInfo) VbError(vbErrInternal).ToExcepInfo(pExcepInfo);
        return DISP_E_EXCEPTION;
    }
}

namespace {

struct ModuleCounts {
    std::mutex mutex;
    std::map<const void*, std::atomic<long>> byBase;
};

ModuleCounts& Counts() {
    static ModuleCounts* counts = new ModuleCounts; // outlives every module's static objects
    return *counts;
}

// The load address identifies the module that contains the given address. Addresses dladdr cannot
// place yield null and so share one counter.
const void* ModuleBase(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
    return nullptr;
}

} // namespace

// Creates the module's counter at zero on first request. The pointer stays valid after the lock is
// released, because inserting into a std::map does not move existing entries and none is erased
// here; counting then needs no lock.
std::atomic<long>* ModuleCounter(const void* addressInModule) {
    ModuleCounts& c = Counts();
    std::lock_guard lock(c.mutex);
    return &c.byBase[ModuleBase(addressInModule)];
}

} // namespace detail

long ModuleObjectCount(const void* addressInModule) {
    // A relaxed read gives a momentary count and orders no other memory access.
    return detail::ModuleCounter(addressInModule)->load(std::memory_order_relaxed);
}

// ---- enumerators -----------------------------------------------------------------------------

namespace {

// Walks an immutable list shared by its clones; each enumerator has its own position, which never
// exceeds the list's size.
class Enumerator final : public IEnumVARIANT {
public:
    Enumerator(std::shared_ptr<const std::vector<Variant>> values, std::size_t position)
        : values_(std::move(values)), position_(position) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        if (riid == IUnknown::kIid || riid == IEnumVARIANT::kIid) {
            *ppvObject = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
        if (!rgVar && celt) return E_POINTER;
        ULONG n = 0;
        while (n < celt && position_ < values_->size()) rgVar[n++] = (*values_)[position_++];
        if (pCeltFetched) *pCeltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        std::size_t left = values_->size() - position_;
        // Limiting the step to what is left keeps position_ within the list, so the subtraction
        // above cannot wrap.
        position_ += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = new Enumerator(values_, position_);
        (*ppEnum)->AddRef();
        return S_OK;
    }

private:
    // Private, so an enumerator cannot be put on the stack or deleted from outside; Release ends
    // its life.
    ~Enumerator() override = default;
    std::atomic<long> refs_{0};
    std::shared_ptr<const std::vector<Variant>> values_;
    std::size_t position_;
};

} // namespace

ComPtr<IEnumVARIANT> MakeEnumerator(std::vector<Variant> values) {
    return ComPtr<IEnumVARIANT>(
        new Enumerator(std::make_shared<const std::vector<Variant>>(std::move(values)), 0));
}

// ---- event sources ---------------------------------------------------------------------------

HRESULT EventSource::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    if (riid == IEventSource::kIid) {
        *ppvObject = static_cast<IEventSource*>(this);
        AddRef();
        return S_OK;
    }
    // IUnknown is answered by the owner too, so SameObject sees the source and its object as one.
    if (owner_) return owner_->QueryInterface(riid, ppvObject);
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// The source is part of its object: counting it counts the object.
ULONG EventSource::AddRef() { return owner_ ? owner_->AddRef() : 1; }
ULONG EventSource::Release() { return owner_ ? owner_->Release() : 1; }

HRESULT EventSource::Advise(IDispatch* pSink, DWORD* pdwCookie) {
    if (!pSink || !pdwCookie) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Cookies come from a counter and not from list positions, so removing one sink leaves the
    // others' cookies valid.
    DWORD cookie = nextCookie_++;
    sinks_.emplace_back(cookie, DispatchPtr(pSink));
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT EventSource::Unadvise(DWORD dwCookie) {
    DispatchPtr released; // released outside the lock: a sink's destructor may call back
    // The order of declaration matters: locals are destroyed in reverse, so the lock is given up
    // before released drops its reference.
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->first == dwCookie) {
            released = std::move(it->second);
            sinks_.erase(it);
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

bool EventSource::HasSinks() const {
    std::lock_guard lock(mutex_);
    return !sinks_.empty();
}

// Calls the sinks without holding the lock, so a handler may itself advise or unadvise. The copied
// pointers keep the sinks alive meanwhile, and one removed during the round can still receive this
// event.
void EventSource::FireArgs(std::string_view event, std::span<Arg> args) {
    std::vector<DispatchPtr> sinks;
    {
        std::lock_guard lock(mutex_);
        for (auto& s : sinks_) sinks.push_back(s.second);
    }
    std::optional<VbError> firstError;
    for (auto& sink : sinks) {
        std::string name(event);
        const char* cname = name.c_str();
        DISPID id = DISPID_UNKNOWN;
        // A sink that does not know the event's name is skipped; sinks need not handle every
        // event.
        if (FAILED(sink->GetIDsOfNames(&cname, 1, &id))) continue;
        try {
            // Each sink gets its own copy: a call consumes the values it is given.
            std::vector<Arg> copy(args.begin(), args.end());
            InvokeArgs(sink.get(), id, DISPATCH_METHOD, copy, event);
        } catch (const VbError& e) {
            // A VbError from one sink does not stop delivery to the rest; the first is kept and
            // raised once all have been called.
            if (!firstError) firstError = e;
        }
    }
    if (firstError) throw *firstError;
}

void EventSource::DisconnectAll() {
    std::vector<std::pair<DWORD, DispatchPtr>> released;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list under the lock, while the references are dropped after it,
        // when released goes out of scope at the end of the function.
        released.swap(sinks_);
    }
}

} // namespace vyk::com
