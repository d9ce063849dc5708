#pragma once
#include <windows.h>

#include <string>

// What the dialog boxes share: running a template of this program modally, and setting a
// control's text from the program's UTF-8.

// Runs dialog template `templateId` modally, owned by `owner`, with `param` reaching its
// WM_INITDIALOG; the value given to EndDialog, or -1 when the dialog could not be made.
INT_PTR RunDialogTemplate(int templateId, HWND owner, DLGPROC proc, LPARAM param);

void SetControlText(HWND dialog, int controlId, const std::string& utf8);

// The state a dialog procedure keeps for the box it runs (handed over as WM_INITDIALOG's
// parameter, stored in the dialog's user data).
template <typename State>
State* DialogState(HWND dialog, UINT message, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
}
