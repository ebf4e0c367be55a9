// The window calls: FindWindowA, IsWindow, EnumWindows, ShowWindow... and the form runtime's handle API.
//
// Stands in for the window-manager side of the Windows user API over window_table.cpp (the
// machine-wide table) and window_local.cpp (the private windows of this process, chosen by the
// handle's number). Message handlers registered by this process live here, under one mutex.
// Never throws; safe across threads and processes. See window.h for the deliberate differences.
#include "platform/win32/window.h"
#include "platform/win32/call_helpers.h"
#include "platform/win32/menu.h"
#include "platform/win32/system.h"
#include "platform/win32/window_local.h"
#include "platform/win32/window_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

namespace table = vyk::windows::table;
namespace local = vyk::windows::local;

// Keeps the low 32 bits of the handle, the number both tables use as key. Hwnd widens it again
// without sign extension, so a number survives the round trip: 0x80000001 comes back unchanged,
// and 0 and a null handle stand for each other.
std::uint32_t Num(HWND h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }
HWND Hwnd(std::uint32_t n) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(n)); }

// Both containers are keyed by handle number and must be touched with the mutex held.
// DestroyHandle erases removed windows from both, so a stale entry cannot pass to a later window
// of the same number.
struct Handlers {
    std::mutex mutex;
    std::map<std::uint32_t, vyk::windows::MessageHandler> byWindow;
    // This process's windows that SetWindowPos made topmost.
    std::set<std::uint32_t> topmost;
};

// Made on first use and not deleted, so threads and static destructors still running at process
// exit find a live mutex and maps.
Handlers& TheHandlers() {
    static Handlers* h = new Handlers;
    return *h;
}

using vyk::win32::SameIgnoringCase;

// The size counts the terminator: "Notepad" into a buffer of 4 stores "Not" and returns 3. A size
// of 1 stores just the terminator and returns 0.
int CopyText(const std::string& text, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // The check above keeps size - 1 from going negative, which the cast would turn into a huge
    // length.
    size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Runs the body of a Win32 call and turns an exception into the given failure value, with the last
// error set. The type of failure is taken from the callable's result, which is why the lambdas
// below spell out their return types.
template <class F> auto Guarded(F&& f, decltype(f()) failure) noexcept -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

// The calls on one window, from whichever table holds it.
std::optional<table::Row> Find(std::uint32_t h) { return local::IsLocal(h) ? local::Get(h) : table::Get(h); }
bool PutTitle(std::uint32_t h, const std::string& title) {
    return local::IsLocal(h) ? local::SetTitle(h, title) : table::SetTitle(h, title);
}
bool PutClass(std::uint32_t h, const std::string& className) {
    return local::IsLocal(h) ? local::SetClass(h, className) : table::SetClass(h, className);
}
// An empty show asks for a change of visibility alone; SetWindowPos and SetVisible pass it that
// way.
bool PutVisible(std::uint32_t h, bool visible, std::optional<int> show) {
    return local::IsLocal(h) ? local::SetVisible(h, visible, show) : table::SetVisible(h, visible, show);
}
// The child's handle alone picks the table, so a shared child can be given a private parent and
// the other way round. DestroyHandle has to look in both tables because of this.
bool PutParent(std::uint32_t h, std::uint32_t parent) {
    return local::IsLocal(h) ? local::SetParent(h, parent) : table::SetParent(h, parent);
}

// The machine's windows, then this process's private ones (made after it started, so mostly later).
std::vector<table::Row> ListAll(bool topLevelOnly) {
    std::vector<table::Row> rows = table::List(topLevelOnly);
    std::vector<table::Row> own = local::List(topLevelOnly);
    rows.insert(rows.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return rows;
}

// A private process reads the machine's queues and frees its drawing lock only once it has put a
// window or a lock there: before that nothing there can be its own.
bool SharedInUse() { return !local::Private() || local::OwnsShared(); }

// Find for calls where an unknown handle is an error: it also sets the last error. The row is a
// copy taken at this moment, so later writes do not change it; ShowWindow and SetParent use that
// to return the earlier state.
std::optional<table::Row> Window(HWND h) {
    auto row = Find(Num(h));
    if (!row)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return row;
}

} // namespace

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    return Guarded(
        [&]() -> HWND {
            // The first match wins, and ListAll puts the machine's windows first, so a shared
            // window is found before a private one with the same class and title.
            for (const auto& row : ListAll(true)) {
                if (lpClassName && !SameIgnoringCase(row.className, lpClassName))
                    continue;
                if (lpWindowName && !SameIgnoringCase(row.title, lpWindowName))
                    continue;
                return Hwnd(row.hwnd);
            }
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        },
        nullptr);
}

BOOL IsWindow(HWND hWnd) {
    // Uses Find and not Window, so a plain FALSE does not disturb the last error.
    return Guarded([&]() -> BOOL { return hWnd && Find(Num(hWnd)) ? TRUE : FALSE; }, FALSE);
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole list is taken before the first callback, so the callback may create or destroy
    // windows without upsetting the loop. A handle it receives may therefore already be gone.
    std::vector<table::Row> rows;
    try {
        rows = ListAll(true);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    for (const auto& row : rows)
        if (!lpEnumFunc(Hwnd(row.hwnd), lParam))
            break;
    return TRUE;
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    return Guarded(
        [&]() -> int {
            auto row = Window(hWnd);
            return row ? CopyText(row->className, lpClassName, nMaxCount) : 0;
        },
        0);
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    return Guarded(
        [&]() -> int {
            // Emptied before the lookup, so a caller that ignores the result reads an empty string
            // for an unknown handle and not the buffer's old content.
            if (lpString && nMaxCount > 0)
                lpString[0] = '\0';
            auto row = Window(hWnd);
            return row ? CopyText(row->title, lpString, nMaxCount) : 0;
        },
        0);
}

int GetWindowTextLengthA(HWND hWnd) {
    return Guarded(
        [&]() -> int {
            auto row = Window(hWnd);
            // The terminator is not counted: a caller needs a buffer one larger than this for
            // GetWindowTextA to copy the whole title.
            return row ? static_cast<int>(row->title.size()) : 0;
        },
        0);
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    return Guarded(
        [&]() -> BOOL {
            // A null string sets an empty title. The lookup after the write makes success depend
            // on the handle naming a window as well, not on the write's result alone.
            if (!PutTitle(Num(hWnd), lpString ? lpString : "") || !Find(Num(hWnd))) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

BOOL IsWindowVisible(HWND hWnd) {
    return Guarded(
        [&]() -> BOOL {
            std::uint32_t h = Num(hWnd);
            // Climbs from the window through its parents and stops at the first that is hidden or
            // gone. The limit of 64 levels ends the walk if parents form a ring, such as A under B
            // under A.
            for (int depth = 0; h && depth < 64; ++depth) {
                auto row = Find(h);
                if (!row || !row->visible)
                    return FALSE;
                h = row->parent;
            }
            return TRUE;
        },
        FALSE);
}

BOOL IsIconic(HWND hWnd) {
    // ShowState gives 0 for a handle that is not a window, which equals neither the minimized nor
    // the maximized state, so IsIconic and IsZoomed both answer FALSE for it.
    return Guarded([&]() -> BOOL { return vyk::windows::ShowState(hWnd) == SW_SHOWMINIMIZED ? TRUE : FALSE; }, FALSE);
}

BOOL IsZoomed(HWND hWnd) {
    return Guarded([&]() -> BOOL { return vyk::windows::ShowState(hWnd) == SW_SHOWMAXIMIZED ? TRUE : FALSE; }, FALSE);
}

BOOL SetForegroundWindow(HWND hWnd) {
    return Guarded(
        [&]() -> BOOL {
            if (!Window(hWnd))
                return FALSE;
            // A private window becomes foreground in this process's memory alone; the machine's
            // record stays as it was.
            if (local::IsLocal(Num(hWnd))) {
                local::SetForeground(Num(hWnd));
                return TRUE;
            }
            // GetForegroundWindow prefers the private foreground window, so it has to be cleared
            // here or it would go on hiding the shared one set next.
            local::SetForeground(0);
            return table::SetForeground(Num(hWnd)) ? TRUE : FALSE;
        },
        FALSE);
}

HWND GetForegroundWindow() {
    return Guarded(
        [&]() -> HWND {
            const std::uint32_t own = local::Foreground();
            return Hwnd(own ? own : table::Foreground());
        },
        nullptr);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    return Guarded(
        [&]() -> BOOL {
            auto row = Window(hWnd);
            if (!row)
                return FALSE;
            // Left empty for SW_HIDE and for the plain show commands, so the minimized or
            // maximized state is not overwritten. SW_MINIMIZE (6), by contrast, gives a visible
            // window with show state SW_SHOWMINIMIZED (2).
            std::optional<int> show;
            bool visible = true;
            switch (nCmdShow) {
            case SW_HIDE:
                visible = false;
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
            case SW_SHOWDEFAULT:
                show = SW_SHOWNORMAL;
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
                show = SW_SHOWMINIMIZED;
                break;
            case SW_SHOWMAXIMIZED:
                show = SW_SHOWMAXIMIZED;
                break;
            default: // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE keep the state
                break;
            }
            PutVisible(row->hwnd, visible, show);
            // The row was read before the write, so this is the earlier visibility that callers
            // expect, not the new one.
            return row->visible ? TRUE : FALSE;
        },
        FALSE);
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    (void)X, (void)Y, (void)cx, (void)cy;
    return Guarded(
        [&]() -> BOOL {
            auto row = Window(hWnd);
            if (!row)
                return FALSE;
            // Both flags must be present: 0x0013 masks to 0x0003 and goes on, while SWP_NOSIZE
            // alone masks to 0x0001 and is refused. This comes before any change, so a refused
            // call leaves the window as it was.
            if ((uFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
                SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
                return FALSE;
            }
            // With SWP_NOZORDER the hWndInsertAfter argument is ignored, even when it is
            // HWND_TOPMOST.
            const bool changesTopmost =
                !(uFlags & SWP_NOZORDER) && (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST);
            if (changesTopmost) {
                // The topmost set lives in this process's memory, so an entry for another
                // process's window would be unknown to its owner.
                if (row->pid != static_cast<std::uint32_t>(getpid())) {
                    SetLastError(ERROR_ACCESS_DENIED);
                    return FALSE;
                }
                // The lock ends with this block, so the mutex is not held while PutVisible below
                // works on the tables.
                Handlers& h = TheHandlers();
                std::lock_guard lock(h.mutex);
                if (hWndInsertAfter == HWND_TOPMOST)
                    h.topmost.insert(row->hwnd);
                else
                    h.topmost.erase(row->hwnd);
            }
            // When both flags are given, showing wins over hiding.
            if (uFlags & SWP_SHOWWINDOW)
                PutVisible(row->hwnd, true, std::nullopt);
            else if (uFlags & SWP_HIDEWINDOW)
                PutVisible(row->hwnd, false, std::nullopt);
            return TRUE;
        },
        FALSE);
}

HWND GetParent(HWND hWnd) {
    return Guarded(
        [&]() -> HWND {
            auto row = Window(hWnd);
            return row ? Hwnd(row->parent) : nullptr;
        },
        nullptr);
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
    return Guarded(
        [&]() -> HWND {
            auto row = Window(hWndChild);
            if (!row || (hWndNewParent && !Window(hWndNewParent)))
                return nullptr;
            // A new parent of NULL is written as 0, which makes the child top-level. The old
            // parent is returned from the row read earlier, so NULL is also the successful answer
            // for a child that had none.
            if (!PutParent(row->hwnd, Num(hWndNewParent))) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            return Hwnd(row->parent);
        },
        nullptr);
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    return Guarded(
        [&]() -> DWORD {
            auto row = Window(hWnd);
            if (!row)
                return 0;
            if (lpdwProcessId)
                *lpdwProcessId = row->pid;
            return row->pid;
        },
        0u);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return Guarded(
        [&]() -> BOOL {
            auto row = Window(hWnd);
            if (!row)
                return FALSE;
            // A private window's message goes to this process's own queue. A shared one is stored
            // with the owner's process id, by which the owner's TakeMessages collects it.
            if (local::IsLocal(row->hwnd))
                return local::Post(row->hwnd, Msg, wParam, lParam) ? TRUE : FALSE;
            return table::Post(row->hwnd, row->pid, Msg, wParam, lParam) ? TRUE : FALSE;
        },
        FALSE);
}

namespace {

// The sent message this thread is handling: a reply may come early (ReplyMessage), and the
// handler may ask who sent it. id 0: a send within this process, which needs no reply.
struct CurrentSend {
    std::int64_t id = 0;
    std::uint32_t sender = 0;
    // Set once a reply has been stored. It makes a second ReplyMessage fail and stops
    // ServeSentMessages from replying again with the handler's result.
    bool replied = false;
    // Sends nest: a handler may send again, or serve other messages while it waits in AwaitReply.
    // This links back to the send that was being handled before.
    CurrentSend* outer = nullptr;
};
thread_local CurrentSend* tCurrentSend = nullptr;

// Makes a send the current one for this thread while the object lives, and brings back the outer
// one at the end, also when the handler throws. The record lies inside the object, so the scope
// must outlive the handler call.
class SendScope {
public:
    SendScope(std::int64_t id, std::uint32_t sender) : send_{id, sender, false, tCurrentSend} { tCurrentSend = &send_; }
    ~SendScope() { tCurrentSend = send_.outer; }
    CurrentSend& Send() { return send_; }

private:
    CurrentSend send_;
};

// Returns a copy so the handler runs with the mutex free. A handler may then replace itself or
// destroy its window; under the lock, either would block on the same mutex.
vyk::windows::MessageHandler HandlerOf(std::uint32_t hwnd) {
    Handlers& h = TheHandlers();
    std::lock_guard lock(h.mutex);
    if (auto it = h.byWindow.find(hwnd); it != h.byWindow.end())
        return it->second;
    return {};
}

// What the default window procedure answers for any window.
LRESULT DefaultAnswer(const table::Row& row, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // For the text messages wParam is the buffer size and lParam a pointer of the calling process.
    // They can be answered here for any process's window, because the title comes from the row.
    switch (Msg) {
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(row.title.size());
    case WM_GETTEXT:
        return CopyText(row.title, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT:
        return PutTitle(row.hwnd, lParam ? reinterpret_cast<LPCSTR>(lParam) : "") ? TRUE : FALSE;
    default:
        return 0;
    }
}

// Waits for the reply of a message sent to a window of another process, answering the messages
// sent to this process meanwhile, as a thread blocked in SendMessage does. 0 when the window goes.
LRESULT AwaitReply(std::int64_t id, std::uint32_t hwnd) {
    for (unsigned round = 0;; ++round) {
        // The reply is looked for before the window is checked, so one already stored is returned
        // even if the window has since gone.
        if (auto result = table::Replied(id))
            return *result;
        if (!table::Get(hwnd)) {
            table::Withdraw(id);
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Two processes that send to each other at the same time would otherwise both wait for
        // good, since each one's reply depends on the other serving its messages.
        vyk::windows::ServeSentMessages();
        // The first 50 rounds sleep 200 microseconds each, about 10 milliseconds together, so
        // quick replies are seen quickly. After that it sleeps 2 milliseconds a round to keep a
        // long wait cheap. There is no time limit.
        usleep(round < 50 ? 200 : 2000);
    }
}

} // namespace

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return Guarded(
        [&]() -> LRESULT {
            auto row = Window(hWnd);
            if (!row)
                return 0;
            const auto self = static_cast<std::uint32_t>(getpid());
            // A window of this process without a handler falls through to DefaultAnswer, as does
            // another process's window that is not marked as answering.
            if (row->pid == self) {
                if (auto handler = HandlerOf(row->hwnd)) {
                    // With id 0, ReplyMessage and InSendMessage answer FALSE inside the handler,
                    // while SendingProcessId still gives this process.
                    SendScope scope(0, self);
                    return handler(hWnd, Msg, wParam, lParam);
                }
            } else if (Msg != WM_GETTEXTLENGTH && Msg != WM_GETTEXT && Msg != WM_SETTEXT && table::Answering(row->hwnd)) {
                // Pointers mean nothing in the other process: only numbers travel.
                const std::int64_t id = table::Send(row->hwnd, row->pid, Msg, wParam, lParam, self);
                // 0 is no valid id: it means the message was not stored, and waiting for a reply
                // would be pointless.
                if (id == 0) {
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return 0;
                }
                return AwaitReply(id, row->hwnd);
            }
            const LRESULT answer = DefaultAnswer(*row, Msg, wParam, lParam);
            // The message still reaches the owner's queue, though the sender already has its
            // answer of 0. The text messages are left out: they were answered above, and their
            // pointers mean nothing to the owner.
            if (row->pid != self && Msg != WM_GETTEXTLENGTH && Msg != WM_GETTEXT && Msg != WM_SETTEXT)
                table::Post(row->hwnd, row->pid, Msg, wParam, lParam);
            return answer;
        },
        0);
}

BOOL ReplyMessage(LRESULT lResult) {
    CurrentSend* send = tCurrentSend;
    if (!send || send->id == 0 || send->replied)
        return FALSE;
    // If the reply cannot be stored, replied stays false, and ServeSentMessages tries again with
    // the handler's result once the handler returns.
    send->replied = table::Reply(send->id, lResult);
    return send->replied ? TRUE : FALSE;
}

BOOL InSendMessage() {
    CurrentSend* send = tCurrentSend;
    // Looks at the innermost send only. It stays TRUE after an early reply, and turns FALSE while
    // a send within this process is handled inside one from another process.
    return send && send->id != 0 ? TRUE : FALSE;
}

UINT RegisterWindowMessageA(LPCSTR lpString) {
    return Guarded(
        [&]() -> UINT {
            if (!lpString || !*lpString) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            UINT id = table::Atom(lpString);
            if (!id)
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return id;
        },
        0u);
}

BOOL DestroyWindow(HWND hWnd) {
    return Guarded(
        [&]() -> BOOL {
            auto row = Window(hWnd);
            if (!row)
                return FALSE;
            // The owner is checked here because DestroyHandle goes straight to the tables without
            // comparing the process id of the handle it is given.
            if (row->pid != static_cast<std::uint32_t>(getpid())) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            vyk::windows::DestroyHandle(hWnd);
            return TRUE;
        },
        FALSE);
}

BOOL LockWindowUpdate(HWND hWndLock) {
    return Guarded(
        [&]() -> BOOL {
            if (!hWndLock) {
                // One NULL call releases one lock: a private lock goes first, and the shared one
                // is left alone in that case.
                if (local::Locked()) {
                    local::SetLocked(0);
                    return TRUE;
                }
                if (!SharedInUse())
                    return TRUE;
                return table::SetState("locked", 0) ? TRUE : FALSE;
            }
            if (!Window(hWndLock))
                return FALSE;
            if (local::IsLocal(Num(hWndLock))) {
                // Nobody else draws a private window: its lock is this process's alone.
                const std::uint32_t held = local::Locked();
                if (held && held != Num(hWndLock))
                    return FALSE;
                local::SetLocked(Num(hWndLock));
                return TRUE;
            }
            // Noted before the lock is taken, so that a later NULL call in a private process
            // passes the SharedInUse test and really frees it.
            local::NoteShared();
            std::uint32_t held = table::State("locked");
            // A lock held by a window that no longer exists does not count: if 5 holds it and 5 is
            // gone, a call for 9 takes it over. Locking the same window again also succeeds.
            if (held && held != Num(hWndLock) && table::Get(held))
                return FALSE;
            return table::SetState("locked", Num(hWndLock)) ? TRUE : FALSE;
        },
        FALSE);
}

namespace vyk::windows {

HWND LockedWindow() {
    try {
        if (const std::uint32_t own = local::Locked())
            return Hwnd(own);
        std::uint32_t held = table::State("locked");
        // A lock left behind by a vanished window reads as no lock, the same rule LockWindowUpdate
        // follows.
        return held && table::Get(held) ? Hwnd(held) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void KeepWindowsPrivate(bool keep) { local::SetPrivate(keep); }

bool WindowsKeptPrivate() { return local::Private(); }

HWND CreateHandle(std::string_view className, std::string_view title, HWND parent, bool visible, Sharing sharing) {
    try {
        // Sharing::Machine skips this branch even in a private process, and Sharing::Process takes
        // it even in one that shares its windows.
        if (sharing == Sharing::Process || (sharing == Sharing::AsProcess && local::Private()))
            return Hwnd(local::Insert(std::string(className), std::string(title), Num(parent), visible));
        // A nonzero result is then noted, because a private process reads the machine's queues
        // only after it has put something there.
        const std::uint32_t h = table::Insert(std::string(className), std::string(title), Num(parent), visible);
        if (h)
            local::NoteShared();
        return Hwnd(h);
    } catch (...) {
        return nullptr;
    }
}

void DestroyHandle(HWND hWnd) {
    try {
        const std::uint32_t n = Num(hWnd);
        std::vector<std::uint32_t> removed;
        if (local::IsLocal(n)) {
            removed = local::Remove({n});
            // This process's shared windows under a private one go with it, as children do.
            if (local::OwnsShared() && !removed.empty()) {
                // The scan covers child windows too, and is limited to this process's rows. What
                // it removes joins the list, so deeper rows that come later in the scan are
                // matched as well.
                const auto self = static_cast<std::uint32_t>(getpid());
                for (const auto& row : table::List(false))
                    if (row.pid == self && std::find(removed.begin(), removed.end(), row.parent) != removed.end())
                        for (auto gone : table::Remove(row.hwnd))
                            removed.push_back(gone);
            }
        } else {
            removed = table::Remove(n);
        }
        // Private windows under removed shared ones go with them.
        if (!local::IsLocal(n) && !removed.empty())
            for (auto gone : local::Remove(removed))
                removed.push_back(gone);
        // Taken after the table work, for the memory-only cleanup of all removed windows,
        // descendants included.
        Handlers& h = TheHandlers();
        std::lock_guard lock(h.mutex);
        for (auto n : removed) {
            h.byWindow.erase(n);
            h.topmost.erase(n);
        }
        // Done for the given handle even if no row was removed. The mutex is still held, so
        // ForgetSystemMenu must not call anything here that locks it.
        ForgetSystemMenu(hWnd);
        for (auto gone : removed) ForgetSystemMenu(Hwnd(gone));
    } catch (...) {
    }
}

bool IsTopmost(HWND hWnd) {
    try {
        Handlers& h = TheHandlers();
        std::lock_guard lock(h.mutex);
        return h.topmost.count(Num(hWnd)) != 0;
    } catch (...) {
        return false;
    }
}

// The runtime's calls report failure by their result alone: unlike Guarded, they do not set the
// last error when an exception is caught.
bool SetTitle(HWND hWnd, std::string_view title) {
    try {
        return PutTitle(Num(hWnd), std::string(title));
    } catch (...) {
        return false;
    }
}

bool SetClassName(HWND hWnd, std::string_view className) {
    try {
        return PutClass(Num(hWnd), std::string(className));
    } catch (...) {
        return false;
    }
}

bool SetVisible(HWND hWnd, bool visible) {
    try {
        return PutVisible(Num(hWnd), visible, std::nullopt);
    } catch (...) {
        return false;
    }
}

bool SetParent(HWND hWnd, HWND parent) {
    try {
        return PutParent(Num(hWnd), Num(parent));
    } catch (...) {
        return false;
    }
}

int ShowState(HWND hWnd) {
    try {
        auto row = Find(Num(hWnd));
        return row ? row->show : 0;
    } catch (...) {
        return 0;
    }
}

// An empty handler removes the entry, and SendMessageA then gives the default answer. A call that
// has already copied the old handler still finishes with it, so whatever it captured must live
// until then.
void SetMessageHandler(HWND hWnd, MessageHandler handler) {
    Handlers& h = TheHandlers();
    std::lock_guard lock(h.mutex);
    if (handler)
        h.byWindow[Num(hWnd)] = std::move(handler);
    else
        h.byWindow.erase(Num(hWnd));
}

std::vector<PostedMessage> TakeMessages() {
    std::vector<PostedMessage> out;
    try {
        for (const auto& m : local::Take())
            out.push_back({Hwnd(m.hwnd), m.msg, m.wParam, m.lParam});
        // Skipped while a private process has nothing in the shared table, which saves it the file
        // access on each turn of its message loop.
        if (SharedInUse())
            for (const auto& m : table::TakeFor(static_cast<std::uint32_t>(getpid())))
                out.push_back({Hwnd(m.hwnd), m.msg, m.wParam, m.lParam});
    } catch (...) {
        out.clear();
    }
    return out;
}

bool AnswerSentMessages(HWND hWnd, bool answer) {
    try {
        auto row = Find(Num(hWnd));
        if (!row || row->pid != static_cast<std::uint32_t>(getpid()))
            return false;
        // No other process can reach a private window: its sends all come from within.
        if (local::IsLocal(row->hwnd))
            return true;
        // Kept in the shared table because the sender, in another process, reads it there to
        // choose between waiting for a reply and queueing the message.
        return table::SetAnswering(row->hwnd, answer);
    } catch (...) {
        return false;
    }
}

int ServeSentMessages() {
    int served = 0;
    if (!SharedInUse())
        return served;
    try {
        // The messages are taken as a batch before the first handler runs. A handler that itself
        // waits for a reply enters this function again and serves those that arrived since.
        for (const auto& m : table::TakeSentFor(static_cast<std::uint32_t>(getpid()))) {
            SendScope scope(m.id, m.sender);
            LRESULT result = 0;
            if (auto handler = HandlerOf(m.hwnd)) {
                // A throwing handler costs its own message alone: the sender gets 0 and the loop
                // goes on. Without this, the outer catch would end the loop and leave the rest of
                // the batch without replies.
                try {
                    result = handler(Hwnd(m.hwnd), m.msg, m.wParam, m.lParam);
                } catch (...) {
                    result = 0;
                }
            }
            // Sent even when there was no handler, since the sender waits either way; skipped when
            // ReplyMessage has already answered.
            if (!scope.Send().replied)
                table::Reply(m.id, result);
            ++served;
        }
    } catch (...) {
    }
    return served;
}

std::uint32_t SendingProcessId() {
    CurrentSend* send = tCurrentSend;
    // Names the sender of the innermost message; when a nested handler returns, the outer
    // message's sender shows again.
    return send ? send->sender : 0;
}

std::uint32_t HandleToNumber(HWND hWnd) { return Num(hWnd); }

HWND NumberToHandle(std::uint32_t n) { return Hwnd(n); }

} // namespace vyk::windows
