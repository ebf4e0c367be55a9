// Control arrays: controls of one name told apart by an index, with elements loaded and unloaded
// at run time.
//
// Stands in for Visual Basic's control arrays. State lives in the array object, a member of the
// form; elements are owned by it. Not thread-safe (user-interface thread).
//
// Handlers: an array wires its elements once with OnEach, which applies to every element that
// exists and to every element loaded later, so a handler receives the element's index:
//     Cmd.OnEach([this](CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/errors.h"

namespace forms {

class Form;

template <class T>
class ControlArray {
public:
    // The elements that exist at design time (index 0 by default).
    ControlArray(Form& owner, std::string name, std::initializer_list<int> designIndexes = {0})
        : owner_(&owner), name_(std::move(name)) {
        for (int i : designIndexes) {
            elements_[i] = std::make_unique<T>(owner, name_, i);
            design_.push_back(i);
        }
    }

    // The element with this index; error 340 when there is none.
    T& operator()(int index) const {
        auto it = elements_.find(index);
        if (it == elements_.end())
            RaiseVbError(340, "Control array element '" + std::to_string(index) + "' doesn't exist");
        return *it->second;
    }
    bool Exists(int index) const { return elements_.count(index) != 0; }

    // Visual Basic's Load of a new element: it takes the design properties of the element with
    // the lowest index, starts invisible, and gets the array's handlers. Error 360 when the
    // element exists already.
    T& Load(int index) {
        if (Exists(index))
            RaiseVbError(360, "Object already loaded");
        auto element = std::make_unique<T>(*owner_, name_, index);
        if (!elements_.empty()) element->CopyPropertiesFrom(*elements_.begin()->second);
        element->SetVisible(false);
        T& ref = *element;
        elements_[index] = std::move(element);
        for (auto& wire : wiring_) wire(ref);
        return ref;
    }
    // Unloads a run-time element; error 362 for an element that exists at design time, 340 for
    // one that does not exist.
    void Unload(int index) {
        if (!Exists(index))
            RaiseVbError(340, "Control array element '" + std::to_string(index) + "' doesn't exist");
        for (int d : design_)
            if (d == index) RaiseVbError(362, "Can't unload controls created at design time");
        elements_.erase(index);
    }

    int Count() const { return static_cast<int>(elements_.size()); }
    int LBound() const { return elements_.empty() ? 0 : elements_.begin()->first; }
    int UBound() const { return elements_.empty() ? -1 : elements_.rbegin()->first; }
    const std::string& Name() const { return name_; }

    void OnEach(std::function<void(T&)> wire) {
        for (auto& [i, e] : elements_) wire(*e);
        wiring_.push_back(std::move(wire));
    }

    // Iteration in index order.
    template <class F>
    void ForEach(F&& f) const {
        for (auto& [i, e] : elements_) f(*e);
    }
    std::vector<int> Indexes() const {
        std::vector<int> out;
        for (auto& [i, e] : elements_) out.push_back(i);
        return out;
    }

private:
    Form* owner_;
    std::string name_;
    std::map<int, std::unique_ptr<T>> elements_;
    std::vector<int> design_;
    std::vector<std::function<void(T&)>> wiring_;
};

} // namespace forms
