#pragma once
#include <windows.h>

#include <string>

// What the dialog boxes share: running a template of this program modally, and setting a
// control's text from the program's UTF-8.

// Runs dialog template `templateId` modally, owned by `owner`, with `param` reaching its
// WM_INITDIALOG; the value given to EndDialog, or -1 when the dialog could not be made.
INT_PTR RunDialogTemplate(int templateId, HWND owner, DLGPROC proc, LPARAM param);

void SetControlText(HWND dialog, int controlId, const std::string& utf8);
// A window's text (a caption, a control's label) as UTF-8.
std::string WindowTextOf(HWND window);

// WM_COMMAND of a box with OK and Cancel: OK takes the choice (`takeChoice`) and ends the box
// with 1, Cancel (or Escape) ends it with 0. True when the command was one of the two.
template <typename TakeChoice>
INT_PTR EndOnOkOrCancel(HWND dialog, WPARAM wParam, TakeChoice takeChoice)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        takeChoice();
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// The state a dialog procedure keeps for the box it runs (handed over as WM_INITDIALOG's
// parameter, stored in the dialog's user data).
template <typename State>
State* DialogState(HWND dialog, UINT message, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
}
