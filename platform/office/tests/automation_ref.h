// A late-bound value for the office stand-ins' tests that chains as a VB expression does.
#pragma once

#include <string_view>
#include <utility>

#include "platform/com/dispatch.h"

namespace vyk::office {

// A late-bound value that chains as a VB expression does: app.Get("Workbooks").Call("Add").
class Ref {
public:
    Ref() = default;
    Ref(vyk::com::Variant v) : v_(std::move(v)) {}
    Ref(const vyk::com::Object& o) : v_(o) {}
    template <class... A>
    Ref Get(std::string_view member, A&&... args) const {
        return Ref(Obj().Get(member, std::forward<A>(args)...));
    }
    template <class... A>
    Ref Call(std::string_view member, A&&... args) const {
        return Ref(Obj().Call(member, std::forward<A>(args)...));
    }
    template <class... A>
    void Let(std::string_view member, A&&... args) const {
        Obj().Let(member, std::forward<A>(args)...);
    }
    Ref Value() const { return Ref(Obj().Value()); }
    vyk::com::Object Obj() const { return vyk::com::Object::FromVariant(v_); }
    operator vyk::com::Variant() const { return v_; }
    bool IsNothing() const { return v_.IsNothing() || v_.IsEmpty(); }

private:
    vyk::com::Variant v_;
};

} // namespace vyk::office
