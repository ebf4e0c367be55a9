// Running an installation step for every version of a spreadsheet product, as both add-ins do:
// a failing version shows an error box and the other versions still run.
#pragma once

#include "platform/forms/MsgBox.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/system.h"

#include <clocale>
#include <new>
#include <string>

namespace addins {

// The error box of a registry failure, under the add-in's title: its text, a blank line and the
// system's text.
inline void ShowStepError(const char* title, const char* failedText, LONG rc) {
    std::string text = failedText;
    text += "\n\n";
    text += vyk::system::SystemErrorText(static_cast<DWORD>(rc));
    MsgBox(text, MB_OK | MB_ICONERROR, title);
}

// step(version) returns ERROR_SUCCESS or the registry's error code.
template <class Step>
void ForEveryVersion(int first, int last, const char* title, const char* failedText, const char* exceptionText,
                     Step step) {
    std::setlocale(LC_ALL, "");
    for (int version = first; version <= last; ++version) {
        try {
            const LONG rc = step(version);
            if (rc != ERROR_SUCCESS) ShowStepError(title, failedText, rc);
        } catch (const std::bad_alloc&) {
            ShowStepError(title, failedText, ERROR_NOT_ENOUGH_MEMORY);
        } catch (...) {
            MsgBox(exceptionText, MB_OK | MB_ICONERROR, title);
        }
    }
}

} // namespace addins
