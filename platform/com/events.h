// Event sinks on the client side: connecting handlers to an object's events and firing them.
//
// Stands in for connection points (IConnectionPointContainer/IConnectionPoint) and for VB's
// WithEvents, simplified to one outgoing interface per object: an object that raises events
// answers IEventSource (every Dispatchable does, see dispatch.h), a sink is any IDispatch, and an
// event is a method call on the sink by the event's name, made synchronously on the thread that
// fires it, also from inside a call the client is making. State lives in the connected objects.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"

namespace vyk::com {

// A sink made of handlers by event name (matched case-insensitively). An event with no handler
// is accepted and ignored, as a VB form ignores events it has no procedure for.
class EventSink final : public Dispatchable<EventSink> {
public:
    using Handler = std::function<void(CallArgs&)>;
    static ComPtr<EventSink> Make(std::vector<std::pair<std::string, Handler>> handlers);
    static const MemberTable<EventSink>& Members();

    HRESULT GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    std::vector<std::pair<std::string, Handler>> handlers_; // names folded to lower case
};

// One sink's connection to one source; disconnects when destroyed or on Disconnect.
class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool Connected() const { return static_cast<bool>(source_); }
    void Disconnect();

private:
    friend Connection Connect(const Object& source, IDispatch* sink);
    ComPtr<IEventSource> source_;
    DWORD cookie_ = 0;
};

// Connects sink to source's events. Raises error 459 ("Object or class does not support the set
// of events") when source has no event source.
Connection Connect(const Object& source, IDispatch* sink);
inline Connection Connect(const Object& source, std::vector<std::pair<std::string, EventSink::Handler>> handlers) {
    return Connect(source, EventSink::Make(std::move(handlers)).get());
}

} // namespace vyk::com
