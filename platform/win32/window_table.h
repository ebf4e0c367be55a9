// The machine-wide window table behind window.cpp: one row per window handle in "windows.sqlite".
//
// Internal to platform_win32. One connection per process (reopened when $VYK_HOME changes), under one
// mutex; every function is at most one transaction (none for a write that would change nothing, or a
// read of what this process already knows) and never throws. Rows of processes that have ended are
// treated as absent and dropped when met.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyk::windows::table {

struct Row {
    std::uint32_t hwnd = 0;
    std::uint32_t pid = 0;
    std::string className;
    std::string title;
    bool visible = false;
    int show = 1;
    std::uint32_t parent = 0;
};

// 0 on failure.
std::uint32_t Insert(const std::string& className, const std::string& title, std::uint32_t parent, bool visible = false);
// The row of a live window.
std::optional<Row> Get(std::uint32_t hwnd);
// Live top-level windows (parent 0), oldest first; all live windows when topLevelOnly is false.
std::vector<Row> List(bool topLevelOnly);
// Field updates; false when the window is gone.
bool SetTitle(std::uint32_t hwnd, const std::string& title);
bool SetClass(std::uint32_t hwnd, const std::string& className);
bool SetVisible(std::uint32_t hwnd, bool visible, std::optional<int> show);
bool SetParent(std::uint32_t hwnd, std::uint32_t parent);
// Removes the window and its descendants; returns the removed handles.
std::vector<std::uint32_t> Remove(std::uint32_t hwnd);
bool SetForeground(std::uint32_t hwnd);
std::uint32_t Foreground();
// Machine-wide numbers by name ("foreground", "locked"); 0 when unset.
bool SetState(const char* name, std::uint32_t value);
std::uint32_t State(const char* name);
bool Post(std::uint32_t hwnd, std::uint32_t pid, UINT msg, WPARAM wParam, LPARAM lParam);
struct Message {
    std::uint32_t hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Message> TakeFor(std::uint32_t pid);
// Windows whose owner answers messages sent from other processes (vyk::windows::AnswerSentMessages).
bool SetAnswering(std::uint32_t hwnd, bool answering);
bool Answering(std::uint32_t hwnd);
// A message sent from another process waits in "sent" until its owner takes it (state 1) and
// replies (state 2); the sender then reads the result and drops the row. 0 on failure.
std::int64_t Send(std::uint32_t hwnd, std::uint32_t pid, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t sender);
struct SentMessage {
    std::int64_t id;
    std::uint32_t hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::uint32_t sender;
};
std::vector<SentMessage> TakeSentFor(std::uint32_t pid);
bool Reply(std::int64_t id, LRESULT result);
// The result once replied (the row is then dropped).
std::optional<LRESULT> Replied(std::int64_t id);
// The sender gives up (the window went away).
void Withdraw(std::int64_t id);
// 0 on failure.
UINT Atom(const std::string& name);

} // namespace vyk::windows::table
