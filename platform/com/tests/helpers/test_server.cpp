// A small automation server library for the activation tests: created by ProgID, called late bound.
//
// VykTest.Counter keeps a total and exercises by-reference, optional and named arguments,
// 1-based dispatch ids and an object reference held by the server; VykTest.Broken fails in its constructor; VykTest.Stats reports how many
// Counter objects this library has destroyed, so a test can check each died exactly once.
#include <atomic>
#include <optional>
#include <string>

#include "platform/com/activation.h"

namespace {

std::atomic<long> gDestroyed{0};

class Counter final : public vyk::com::Dispatchable<Counter> {
public:
    ~Counter() override { ++gDestroyed; }

    static const vyk::com::MemberTable<Counter>& Members() {
        using namespace vyk::com;
        static const MemberTable<Counter> table{
            Method<Counter>("Add", &Counter::Add).Params({"amount", "times"}),          // id 1
            Property<Counter>("Total", &Counter::GetTotal, &Counter::SetTotal).Default(), // id 2
            Method<Counter>("Swap", &Counter::Swap),                                   // id 3
            Method<Counter>("Describe", &Counter::Describe).Params({"prefix", "suffix"}), // id 4
            Method<Counter>("Fail", &Counter::Fail),                                   // id 5
            ObjectProperty<Counter>("Partner", &Counter::GetPartner, &Counter::SetPartner), // id 6
        };
        return table;
    }

private:
    // Adds amount (times times, default once) and returns the new total.
    using Object = vyk::com::Object;

    std::int32_t Add(std::int32_t amount, std::optional<std::int32_t> times) {
        total_ += amount * times.value_or(1);
        return total_;
    }
    std::int32_t GetTotal() { return total_; }
    void SetTotal(std::int32_t value) { total_ = value; }
    // Exchanges the caller's two variables: one passed as a Variant, one as a typed text.
    void Swap(vyk::com::Variant& a, std::string& b) {
        vyk::com::Variant old = a;
        a.Assign(vyk::com::Variant(b));
        b = CStr(old);
    }
    std::string Describe(std::optional<std::string> prefix, std::optional<std::string> suffix) {
        return prefix.value_or("<") + std::to_string(total_) + suffix.value_or(">");
    }
    void Fail(std::int32_t number) { vyk::com::RaiseVbError(vyk::com::vbObjectError + number, "failed on purpose", "VykTest.Counter"); }

    Object GetPartner() { return partner_; }
    void SetPartner(Object partner) { partner_ = std::move(partner); }

    std::int32_t total_ = 0;
    Object partner_; // a reference this server holds on an object its client also holds
};

class Broken final : public vyk::com::Dispatchable<Broken> {
public:
    Broken() { vyk::com::RaiseVbError(vyk::com::vbObjectError + 7, "cannot start", "VykTest.Broken"); }
    static const vyk::com::MemberTable<Broken>& Members() {
        static const vyk::com::MemberTable<Broken> table{};
        return table;
    }
};

class Stats final : public vyk::com::Dispatchable<Stats> {
public:
    static const vyk::com::MemberTable<Stats>& Members() {
        static const vyk::com::MemberTable<Stats> table{
            vyk::com::Method<Stats>("Destroyed", &Stats::Destroyed),
            vyk::com::Method<Stats>("LiveObjects", &Stats::LiveObjects),
        };
        return table;
    }

private:
    std::int32_t Destroyed() { return static_cast<std::int32_t>(gDestroyed.load()); }
    // This library's live objects, this Stats object included.
    std::int32_t LiveObjects() {
        return static_cast<std::int32_t>(vyk::com::ModuleObjectCount(reinterpret_cast<const void*>(&gDestroyed)));
    }
};

const vyk::com::ClassEntry kClasses[] = {
    vyk::com::Class<Counter>("{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A60}", "VykTest.Counter", "Vyk test counter"),
    vyk::com::Class<Broken>("{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A61}", "VykTest.Broken", "Vyk test broken class"),
    vyk::com::Class<Stats>("{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A62}", "VykTest.Stats", "Vyk test statistics",
                           "vyktest-stats-program"),
};

} // namespace

VYK_COM_SERVER(kClasses)
