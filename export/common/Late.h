// A late-bound value of the export components that chains as a VB expression does:
// app.Get("Workbooks").Call("Add").
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "platform/com/dispatch.h"

namespace vykexport {

// Wraps a Variant so that the result of one late-bound call can be the target of the next. Get and
// Call turn the held value into an Object, forward the arguments and wrap the result again; Let
// and ForEach end a chain.
class Late {
public:
    Late() = default;
    Late(vyk::com::Variant v) : v_(std::move(v)) {}
    Late(const vyk::com::Object& o) : v_(o) {}
    template <class... A>
    Late Get(std::string_view member, A&&... args) const {
        return Late(Obj().Get(member, std::forward<A>(args)...));
    }
    template <class... A>
    Late Call(std::string_view member, A&&... args) const {
        return Late(Obj().Call(member, std::forward<A>(args)...));
    }
    template <class... A>
    void Let(std::string_view member, A&&... args) const {
        Obj().Let(member, std::forward<A>(args)...);
    }
    void ForEach(const std::function<bool(const vyk::com::Variant&)>& f) const { Obj().ForEach(f); }
    vyk::com::Object Obj() const { return vyk::com::Object::FromVariant(v_); }
    // The reference points into this Late, so one taken from a temporary in a chain must not be
    // kept beyond that expression.
    const vyk::com::Variant& V() const { return v_; }
    // Lets a Late be passed on where a Variant is expected.
    operator vyk::com::Variant() const { return v_; }
    bool IsNothing() const { return v_.IsNothing() || v_.IsEmpty(); }

private:
    vyk::com::Variant v_;
};

} // namespace vykexport
