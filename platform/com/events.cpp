// Event sinks made of handlers, and connections between a sink and an object's event source.
#include "platform/com/events.h"

namespace vyk::com {

namespace {
// The id of an event the sink has no handler for: accepted and ignored.
constexpr DISPID kIgnoredEvent = 0x7FFFFFFF;
} // namespace

// An event's id is its position in this list plus one, so the order must not change once ids are
// handed out. Of two equal names, the first gets the event.
ComPtr<EventSink> EventSink::Make(std::vector<std::pair<std::string, Handler>> handlers) {
    ComPtr<EventSink> sink = MakeObject<EventSink>();
    sink->handlers_ = std::move(handlers);
    return sink;
}

const MemberTable<EventSink>& EventSink::Members() {
    static const MemberTable<EventSink> table{};
    return table;
}

HRESULT EventSink::GetIDsOfNames(const char* const* rgszNames, UINT cNames, DISPID* rgDispId) {
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    NameEqual eq;
    DISPID id = kIgnoredEvent;
    for (std::size_t i = 0; i < handlers_.size(); ++i)
        if (eq(handlers_[i].first, rgszNames[0])) {
            id = static_cast<DISPID>(i + 1);
            break;
        }
    // Events pass their arguments by position; parameter names are not known to a sink.
    return detail::NamesToIds(rgszNames, cNames, rgDispId, id, nullptr);
}

HRESULT EventSink::Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                          EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (dispIdMember == kIgnoredEvent) return S_OK;
    // Zero must be refused here: it would pass the size test and then index one before the first
    // handler.
    if (dispIdMember < 1 || static_cast<std::size_t>(dispIdMember) > handlers_.size()) return DISP_E_MEMBERNOTFOUND;
    // A handler may drop the last outside reference to this sink, so this one keeps handlers_ and
    // the running function alive until the call returns.
    ComPtr<EventSink> keep = Self();
    Handler& handler = handlers_[static_cast<std::size_t>(dispIdMember - 1)].second;
    return detail::InvokeHandler(
        [&handler](CallArgs& a) {
            handler(a);
            return Variant();
        },
        nullptr, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

Connection::Connection(Connection&& other) noexcept
    : source_(std::move(other.source_)), cookie_(std::exchange(other.cookie_, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The connection already held is closed first, since overwriting its cookie would leave no
        // way to unadvise it.
        Disconnect();
        source_ = std::move(other.source_);
        cookie_ = std::exchange(other.cookie_, 0);
    }
    return *this;
}

Connection::~Connection() { Disconnect(); }

void Connection::Disconnect() {
    if (source_) {
        // Unadvise needs the source that issued the cookie, so it runs before the reference is
        // released. A second call finds source_ empty and does nothing.
        source_->Unadvise(cookie_);
        source_.Reset();
        cookie_ = 0;
    }
}

Connection Connect(const Object& source, IDispatch* sink) {
    if (source.IsNothing()) RaiseVbError(vbErrObjectNotSet);
    if (!sink) RaiseVbError(vbErrObjectRequired);
    ComPtr<IEventSource> events = source.As<IEventSource>();
    if (!events) RaiseVbError(459);
    Connection c;
    HRESULT hr = events->Advise(sink, &c.cookie_);
    if (FAILED(hr)) throw VbError::FromHresult(hr);
    // Set only after Advise succeeds, so that on failure the destructor of c has nothing to
    // unadvise.
    c.source_ = std::move(events);
    return c;
}

} // namespace vyk::com
