// The form a dialog (or a property sheet) is shown on: its life-cycle events go back to the dialog.
#pragma once

#include "platform/mfc/CDialog.h"

#include "platform/forms/Form.h"

class CDialogForm : public forms::Form {
public:
    CDialogForm(CDialog& dialog, std::string name) : forms::Form(std::move(name)), m_dialog(dialog) {
        SetKeyPreview(true);
        // Dialogs open centred over the window they stand over, as the system's do.
        SetStartUpPosition(vbStartUpOwner);
    }
    CDialog& Dialog() { return m_dialog; }

protected:
    void Form_Load() override { m_dialog.HandleInitDialog(); }
    void Form_QueryUnload(int& Cancel, int) override {
        if (m_dialog.m_bEnding) return;
        m_dialog.HandleCancelRequest();
        if (!m_dialog.m_bEnding) Cancel = 1;
    }
    void Form_KeyDown(int& KeyCode, int) override {
        if (KeyCode == vbKeyEscape) {
            KeyCode = 0;
            m_dialog.HandleCancelRequest();
        }
    }

private:
    CDialog& m_dialog;
};

