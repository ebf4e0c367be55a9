// This process's private windows: rows, queued messages, foreground and drawing lock in memory.
//
// See window_local.h. Safe across threads (one mutex); never touches the machine folder.
#include "platform/win32/window_local.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace vyk::windows::local {

namespace {

// Odd numbers from 0x10001 below 0x80000000: a handle read back as a signed 32-bit number stays
// positive. Each process starts in a block of 0x10000 handles picked by its process id.
constexpr std::uint32_t kFirst = 0x10001;
// Odd handles stop at 0x7FFFFFFF, the last one below this bound.
constexpr std::uint32_t kEnd = 0x80000000u;
// Handles go up in steps of 2, so 0x20000 numbers hold the 0x10000 odd handles of one block.
constexpr std::uint32_t kBlock = 0x20000;
// Comes to 0x3FFF whole blocks, so the highest start is 0x7FFD0001 and even that block ends below
// kEnd.
constexpr std::uint32_t kBlocks = (kEnd - kFirst) / kBlock;

// All fields are read and written with the mutex held. A handle is in rows exactly when it is in
// order: Insert adds to both and Remove erases from both.
struct Store {
    std::mutex mutex;
    std::map<std::uint32_t, table::Row> rows;
    std::map<std::uint32_t, std::uint64_t> order; // creation sequence by handle
    std::uint64_t sequence = 0;
    // For example, process id 5 starts at 0x10001 + 5 * 0x20000 = 0xB0001. The block only sets the
    // start: counting runs on into the next one.
    std::uint32_t next = kFirst + kBlock * (static_cast<std::uint32_t>(getpid()) % kBlocks);
    std::deque<table::Message> queue;
    std::uint32_t foreground = 0;
    std::uint32_t locked = 0;

    // The caller holds the mutex. The counter moves on even past a handle still in use, and a
    // removed window's number comes up again only after a full round.
    std::uint32_t NewHandle() {
        for (;;) {
            std::uint32_t h = next;
            next = next + 2 >= kEnd ? kFirst : next + 2;
            if (!rows.count(h))
                return h;
        }
    }
};

Store& TheStore() {
    // Never deleted, so calls made while the process exits still find a live store.
    static Store* s = new Store;
    return *s;
}

std::atomic<bool> gPrivate{false};
std::atomic<bool> gOwnsShared{false};

// Runs f on the row under the mutex, so f must not call anything here that takes it again:
// std::mutex is not recursive. True means the window exists, not that a value changed.
template <class F> bool Change(std::uint32_t hwnd, F&& f) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.rows.find(hwnd);
    if (it == s.rows.end())
        return false;
    f(it->second);
    return true;
}

} // namespace

bool Private() { return gPrivate.load(std::memory_order_relaxed); }

void SetPrivate(bool keep) { gPrivate.store(keep, std::memory_order_relaxed); }

std::uint32_t Insert(const std::string& className, const std::string& title, std::uint32_t parent, bool visible) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    table::Row r;
    r.hwnd = s.NewHandle();
    r.pid = static_cast<std::uint32_t>(getpid());
    r.className = className;
    r.title = title;
    r.visible = visible;
    r.parent = parent;
    // After the counter wraps, a newer window can have a smaller handle, so age needs a number of
    // its own.
    s.order[r.hwnd] = ++s.sequence;
    const std::uint32_t h = r.hwnd;
    s.rows.emplace(h, std::move(r));
    return h;
}

std::optional<table::Row> Get(std::uint32_t hwnd) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.rows.find(hwnd);
    if (it == s.rows.end())
        return std::nullopt;
    // A copy, since another thread may change or erase the row once the mutex is released.
    return it->second;
}

std::vector<table::Row> List(bool topLevelOnly) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // Sorts by sequence number, which is unique. The pointers into rows hold because the mutex is
    // kept until the copies are made.
    std::map<std::uint64_t, const table::Row*> byAge;
    for (const auto& [h, row] : s.rows)
        if (!topLevelOnly || row.parent == 0)
            byAge[s.order[h]] = &row;
    std::vector<table::Row> out;
    out.reserve(byAge.size());
    for (const auto& [age, row] : byAge)
        out.push_back(*row);
    return out;
}

bool SetTitle(std::uint32_t hwnd, const std::string& title) {
    return Change(hwnd, [&](table::Row& r) { r.title = title; });
}

bool SetClass(std::uint32_t hwnd, const std::string& className) {
    return Change(hwnd, [&](table::Row& r) { r.className = className; });
}

// Without a show value the row keeps the show state it had.
bool SetVisible(std::uint32_t hwnd, bool visible, std::optional<int> show) {
    return Change(hwnd, [&](table::Row& r) {
        r.visible = visible;
        if (show)
            r.show = *show;
    });
}

bool SetParent(std::uint32_t hwnd, std::uint32_t parent) {
    return Change(hwnd, [&](table::Row& r) { r.parent = parent; });
}

std::vector<std::uint32_t> Remove(const std::vector<std::uint32_t>& hwnds) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::vector<std::uint32_t> removed;
    std::vector<std::uint32_t> pending = hwnds;
    while (!pending.empty()) {
        const std::uint32_t h = pending.back();
        pending.pop_back();
        // Looks for children by number even when h has no row, which is how a shared parent's
        // private children are found.
        for (const auto& [child, row] : s.rows)
            if (row.parent == h)
                pending.push_back(child);
        // Erasing nothing is fine: a handle given twice, or reached both directly and through its
        // parent, is reported once. Erasing also ends the walk if parents form a ring.
        if (s.rows.erase(h)) {
            s.order.erase(h);
            removed.push_back(h);
        }
    }
    for (std::uint32_t h : removed) {
        std::erase_if(s.queue, [h](const table::Message& m) { return m.hwnd == h; });
        if (s.foreground == h)
            s.foreground = 0;
        if (s.locked == h)
            s.locked = 0;
    }
    return removed;
}

bool Post(std::uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // Checked under the same lock as the push, so no message is queued for a window Remove has
    // already taken out.
    if (!s.rows.count(hwnd))
        return false;
    s.queue.push_back({hwnd, msg, wParam, lParam});
    return true;
}

// Empties the queue for all windows at once, in posting order; copying and clearing under one lock
// loses no message posted meanwhile.
std::vector<table::Message> Take() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::vector<table::Message> out(s.queue.begin(), s.queue.end());
    s.queue.clear();
    return out;
}

void SetForeground(std::uint32_t hwnd) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.foreground = hwnd;
}

std::uint32_t Foreground() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.foreground;
}

// Only records the handle, replacing the previous one without waiting; 0 clears it.
void SetLocked(std::uint32_t hwnd) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.locked = hwnd;
}

std::uint32_t Locked() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.locked;
}

// Nothing sets this back to false.
void NoteShared() { gOwnsShared.store(true, std::memory_order_relaxed); }

bool OwnsShared() { return gOwnsShared.load(std::memory_order_relaxed); }

} // namespace vyk::windows::local
