// This process's private windows behind window.cpp: the ones it made after KeepWindowsPrivate.
//
// Internal to platform_win32. Rows of the same shape as the machine-wide table's, in this process
// only, under one mutex; nothing here touches the machine folder. Their handles are odd numbers,
// which the machine-wide table never gives out (its handles are even), so one handle space holds
// both and a handle says by itself where it lives. Each process starts counting at a place of its
// own so that a stale number another process saved rarely names a window here.
#pragma once

#include "platform/win32/window_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyk::windows::local {

// Whether the windows this process makes from now on are private.
bool Private();
void SetPrivate(bool keep);
// Whether the handle number is one of a private table's (this process's or another's).
inline bool IsLocal(std::uint32_t hwnd) { return (hwnd & 1) != 0; }

std::uint32_t Insert(const std::string& className, const std::string& title, std::uint32_t parent, bool visible);
std::optional<table::Row> Get(std::uint32_t hwnd);
// Top-level windows (parent 0) when topLevelOnly, else all, in creation order.
std::vector<table::Row> List(bool topLevelOnly);
bool SetTitle(std::uint32_t hwnd, const std::string& title);
bool SetClass(std::uint32_t hwnd, const std::string& className);
bool SetVisible(std::uint32_t hwnd, bool visible, std::optional<int> show);
bool SetParent(std::uint32_t hwnd, std::uint32_t parent);
// Removes the windows and their private descendants, with their queued messages, the foreground
// and the drawing lock they held; returns the removed handles. The given handles may be the machine
// table's (a private window can have a shared parent): only their private descendants go then.
std::vector<std::uint32_t> Remove(const std::vector<std::uint32_t>& hwnds);

bool Post(std::uint32_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
std::vector<table::Message> Take();

// The private foreground window and drawing lock; 0 when none (or the window is gone).
void SetForeground(std::uint32_t hwnd);
std::uint32_t Foreground();
void SetLocked(std::uint32_t hwnd);
std::uint32_t Locked();

// Whether this process ever put a window of its own in the machine-wide table or took the machine's
// drawing lock: only then can other processes post or send it anything, or is there a lock to free.
void NoteShared();
bool OwnsShared();

} // namespace vyk::windows::local
