// The desktop program's side of the add-ins' protocol (see client.h).
#include "platform/vykwin/client.h"

#include "platform/vykwin/engine.h"
#include "platform/vykwin/settings.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace vyk::vykwin {
namespace {

// Serves one request of a spreadsheet add-in: runs a query and hands the result over as a transfer
// file. ServeClient creates a window, announces it with kReady and waits for the attach;
// RunRequest then signs on, picks a query and fetches its rows as texts, and WriteTransferFile
// stores them before kDone sends the path. These codes travel as the wParam of one registered
// message, and longer texts in a named memory block whose key is the lParam. The message handler
// and the main flow share a Peer, whose cancelled flag is tested between the steps.
constexpr WPARAM kReady = 1, kFailed = 2, kCancel = 3, kAttach = 4, kClientName = 5, kDone = 6, kStatus = 7;

// Sender and reader meet at the block only by building the same name from the key: 0x1A2B gives a
// name ending in 00001A2B.
std::string BlockName(std::uint32_t key) {
    char name[64];
    std::snprintf(name, sizeof name, "VykWin32 Client File Map %08X", static_cast<unsigned>(key));
    return name;
}

// The window's handler holds this by reference and changes it while the main flow waits, so it
// must outlive the window.
struct Peer {
    UINT message = 0;
    HWND client = nullptr;   // the dialog this program was started for
    bool attached = false;
    bool cancelled = false;
    std::string clientName;
};

// Sends a code with a text in a block of this process's key; the block lives while the add-in
// reads it inside the call.
bool SendWithText(const Peer& peer, WPARAM code, const std::string& text) {
    // The process id as key keeps programs that run at the same time from sharing a block.
    const auto key = static_cast<std::uint32_t>(GetCurrentProcessId());
    // The extra byte holds the terminator and keeps the size above zero, which a mapping without a
    // file needs.
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(text.size() + 1), BlockName(key).c_str());
    if (!block) return false;
    void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        CloseHandle(block);
        return false;
    }
    std::memcpy(view, text.c_str(), text.size() + 1);
    SendMessageA(peer.client, peer.message, code, static_cast<LPARAM>(key));
    UnmapViewOfFile(view);
    CloseHandle(block);
    return true;
}

// Fifteen digits drop binary noise: 0.1 + 0.2 is written as 0.3. A null gives an empty text, so
// the file does not tell it from an empty string.
std::string Text(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<double>(v)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", std::get<double>(v));
        return buffer;
    }
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return {};
}

// Runs the request of the settings; the query's result as texts, or the reason it failed.
bool RunRequest(const Peer& peer, std::vector<std::string>& names, std::vector<std::vector<std::string>>& rows,
                std::string& failure) {
    // Being local, the session closes its database and queries on each return, so the failure
    // paths need no clean-up.
    Session session;
    const SettingsFile settings = SettingsFile::Load();
    std::string server = settings.Get("Client", "Server");
    if (server.empty()) {
        auto servers = session.ServerList();
        if (!servers.empty()) server = servers.front();
    }
    // Without a prompt and marked as scheduled, the sign-on can use one that was kept but never
    // asks a person; if the server needs more, it fails here.
    if (session.InitializeServer(server, "", "", false, true) != 0) {
        failure = session.Error().text;
        return false;
    }
    int handle = 0;
    std::string what;
    // SQL text wins over a named query; the catalogue is searched only when the settings give
    // neither.
    if (std::string sql = settings.Get("Client", "SQL"); !sql.empty()) {
        handle = session.InitializeQuery(0, sql);
        what = "SQL";
    } else {
        what = settings.Get("Client", "Query");
        if (what.empty()) {
            std::vector<std::pair<std::string, std::string>> list;
            session.ObjectList("%", "%", kQueries, list);
            for (const auto& [name, comment] : list) {
                const int h = session.InitializeQuery(1, name);
                // Only a SELECT is taken by default. Queries that were opened but passed over are
                // freed before the next is tried.
                if (h > 0 && session.QueryVerb(h) == "SELECT") {
                    what = name;
                    handle = h;
                    break;
                }
                if (h > 0) session.FreeQuery(h);
            }
        } else {
            handle = session.InitializeQuery(1, what);
        }
    }
    if (handle <= 0) {
        // An empty name means the search found no SELECT. The session's error could then be blank
        // or belong to a query that was merely tried, so a fixed text is used.
        failure = what.empty() ? "no query to run" : session.Error().text;
        return false;
    }
    SendWithText(peer, kStatus, "Running " + what + "...");
    if (session.Open(handle, 0) != 0 || session.ColumnHeadings(handle, names) != 0) {
        failure = session.Error().text;
        return false;
    }
    // Headings and cells are converted before the file is written, so its length fields count ANSI
    // bytes.
    for (std::string& name : names) name = vyk::codepage::Utf8ToAnsi(name);
    for (;;) {
        std::vector<std::vector<Value>> fetched;
        long count = 500;
        const int rc = session.FetchNextRows(handle, fetched, count);
        // -1 marks the end of the rows and is no failure, unlike the other non-zero codes. The
        // test for an empty batch below ends the loop should a fetch succeed without rows.
        if (rc == -1) break;
        if (rc != 0) {
            failure = session.Error().text;
            return false;
        }
        for (const auto& row : fetched) {
            std::vector<std::string> texts;
            for (const Value& v : row) texts.push_back(vyk::codepage::Utf8ToAnsi(Text(v)));
            rows.push_back(std::move(texts));
        }
        if (fetched.empty()) break;
    }
    session.CompleteQuery(handle);
    session.FreeQuery(handle);
    return true;
}

// Serves the add-in's messages until `done` or the add-in went away.
template <class Done> bool ServeUntil(const Peer& peer, Done done) {
    // Has no time limit: it ends by done, by a cancel or with the add-in's window. It sleeps only
    // when no message was served, which keeps answers quick without a busy loop.
    while (!done()) {
        if (peer.cancelled || !IsWindow(peer.client)) return false;
        if (vyk::windows::ServeSentMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// The row count includes the headings: two rows of three columns are stored as 3, 3 and nine
// texts, each after its two-byte length. On false a partial file may remain, which ServeClient
// deletes.
bool WriteTransferFile(const std::string& path, const std::vector<std::string>& names,
                       const std::vector<std::vector<std::string>>& rows) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&out](std::uint32_t v) {
        // Lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        out.write(reinterpret_cast<const char*>(b), 4);
    };
    auto text = [&out](const std::string& t) {
        if (t.size() > 0xFFFF) return false;
        const unsigned char b[2] = {static_cast<unsigned char>(t.size()), static_cast<unsigned char>(t.size() >> 8)};
        out.write(reinterpret_cast<const char*>(b), 2);
        out.write(t.data(), static_cast<std::streamsize>(t.size()));
        return true;
    };
    // The heading adds one to the count, so 0xFFFFFFFF rows would wrap to 0.
    if (rows.size() >= 0xFFFFFFFFu || names.empty()) return false;
    u32(static_cast<std::uint32_t>(rows.size() + 1));
    u32(static_cast<std::uint32_t>(names.size()));
    for (const auto& n : names)
        if (!text(n)) return false;
    // The file has no row marks, so each row must hold exactly as many texts as there are
    // headings: short rows are padded with empty texts, surplus cells dropped.
    for (const auto& row : rows)
        for (size_t c = 0; c < names.size(); ++c)
            if (!text(c < row.size() ? row[c] : std::string())) return false;
    // Buffered bytes may fail only on their way to the disk, so the state is tested after the
    // flush.
    out.flush();
    return static_cast<bool>(out);
}

int ServeClient(HWND client) {
    Peer peer;
    peer.client = client;
    if (!IsWindow(client)) {
        std::fprintf(stderr, "vykwin: no add-in window %08X to serve\n", static_cast<unsigned>(vyk::windows::HandleToNumber(client)));
        return 1;
    }
    // Windows gives the same number to each program that registers this text, so both sides agree
    // without a fixed value.
    peer.message = RegisterWindowMessageA("VykWin32 Client");
    HWND window = vyk::windows::CreateHandle("VykWin32 Class", "Vyk for Windows");
    if (!peer.message || !window) return 1;
    vyk::windows::AnswerSentMessages(window, true);
    // Set before kReady goes out, because the add-in may attach while that send is still waiting.
    vyk::windows::SetMessageHandler(window, [&peer](HWND, UINT msg, WPARAM code, LPARAM value) -> LRESULT {
        // Only the add-in this program serves.
        DWORD clientPid = 0;
        GetWindowThreadProcessId(peer.client, &clientPid);
        if (msg != peer.message || vyk::windows::SendingProcessId() != clientPid) return 0;
        switch (code) {
        case kAttach:
            // Only the dialog this program was started for.
            if (peer.attached || vyk::windows::NumberToHandle(static_cast<std::uint32_t>(value)) != peer.client)
                return 0;
            // Only the first attach is answered with 1; a later one gets 0.
            peer.attached = true;
            return 1;
        case kClientName: {
            HANDLE block = OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(static_cast<std::uint32_t>(value)).c_str());
            if (!block) return 0;
            if (const void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0)) {
                const char* text = static_cast<const char*>(view);
                // The view's size bounds the search, so a text without a terminator is not read
                // past the block.
                peer.clientName.assign(text, strnlen(text, vyk::mapping::ViewSize(view)));
                UnmapViewOfFile(view);
            }
            CloseHandle(block);
            return 0;
        }
        case kCancel:
            peer.cancelled = true;
            return 0;
        default:
            return 0;
        }
    });
    // Declared after peer and so destroyed before it: on each return the window goes first, then
    // the data its handler refers to.
    struct Teardown {
        HWND window;
        ~Teardown() { vyk::windows::DestroyHandle(window); }
    } teardown{window};

    SendMessageA(client, peer.message, kReady, static_cast<LPARAM>(vyk::windows::HandleToNumber(window)));
    if (!ServeUntil(peer, [&] { return peer.attached; })) return 1;

    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    std::string failure;
    if (!RunRequest(peer, names, rows, failure)) {
        std::fprintf(stderr, "vykwin: the request for %s failed: %s\n", peer.clientName.c_str(), failure.c_str());
        if (!peer.cancelled) SendMessageA(client, peer.message, kFailed, 0);
        return 1;
    }
    // A cancel that arrived while the request ran drops the result before a file is made.
    if (peer.cancelled) return 1;
    char folder[MAX_PATH + 1] = {};
    char path[MAX_PATH + 1] = {};
    // With 0 as its number, GetTempFileNameA creates the file to reserve the name; a filled path
    // therefore means there is something to delete.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "vyk", 0, path) == 0 ||
        !WriteTransferFile(path, names, rows)) {
        std::fprintf(stderr, "vykwin: the transfer file cannot be written\n");
        if (path[0]) DeleteFileA(path);
        SendMessageA(client, peer.message, kFailed, 0);
        return 1;
    }
    // Last point at which the file is deleted here; once kDone has carried its path, it stays for
    // the add-in.
    if (peer.cancelled || !IsWindow(client)) {
        DeleteFileA(path);
        return 1;
    }
    SendWithText(peer, kDone, path);
    return 0;
}

} // namespace vyk::vykwin
