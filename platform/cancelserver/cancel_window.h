// The cancel server's window: a small window with a Cancel button (or a progress form) over the
// window its caller names, and the press of that button.
//
// Part of the cancel server stand-in (BvCancel.h is its automation class). The window is a handle
// in the machine folder's window table, so its caller can re-parent it and other processes can
// find it; its texts, placement and progress live in this process. A press arrives as WM_COMMAND
// with IDCANCEL sent to the handle (from this process or, queued, from another) or through
// PressCancelButton. Used on one thread, the caller's user-interface thread.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace vyk::cancelserver {

struct Placement {
    long width = 0, height = 0, left = 0, top = 0;  // twips; all 0: where it stands
};

class CancelWindow {
public:
    CancelWindow();
    ~CancelWindow();
    CancelWindow(const CancelWindow&) = delete;
    CancelWindow& operator=(const CancelWindow&) = delete;

    HWND Handle();                       // made on first use
    void SetTitle(const std::string& title);
    void SetButtonCaption(const std::string& caption) { buttonCaption_ = caption; }
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowCancel(bool show, const std::string& text, const Placement& where);
    void ShowProgress(bool show, const Placement& where);
    void Finish();                       // hides and drops the handle
    void SetProgress(long value) { progress_ = value; }
    void SetProgressMax(long max) { progressMax_ = max; }
    void SetUnattended(bool on) { unattended_ = on; }
    void SetExpandMode(bool on) { expandMode_ = on; }
    void SetSystemFlag(bool on) { systemFlag_ = on; }
    // Presses the Cancel button: runs the press handler (the object's `complete` event).
    void Press();
    void OnPress(std::function<void()> handler) { onPress_ = std::move(handler); }

    bool Showing() const { return showing_; }
    bool ProgressMode() const { return progressMode_; }
    const std::string& Title() const { return title_; }
    const std::string& Text() const { return text_; }
    const std::string& ButtonCaption() const { return buttonCaption_; }
    const Placement& Where() const { return where_; }
    HWND Owner() const { return owner_; }
    long Progress() const { return progress_; }
    long ProgressMax() const { return progressMax_; }
    bool Unattended() const { return unattended_; }
    bool ExpandMode() const { return expandMode_; }

private:
    void SetVisible(bool visible);

    HWND handle_ = nullptr;
    HWND owner_ = nullptr;
    std::string title_ = " ", text_, buttonCaption_ = "Cancel";
    Placement where_;
    bool showing_ = false, progressMode_ = false, unattended_ = false, expandMode_ = false, systemFlag_ = false;
    long progress_ = 0, progressMax_ = 0;
    std::function<void()> onPress_;
};

// The test hook: presses the button of every cancel window of this process that is showing;
// returns how many were pressed.
int PressCancelButton();

} // namespace vyk::cancelserver
