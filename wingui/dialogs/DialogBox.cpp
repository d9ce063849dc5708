/*
 * Runs dialog templates from this program's own module, and converts UTF-8 to wide text for
 * control texts.
 */
#include "wingui/dialogs/DialogBox.h"

#include "platform/WinText.h"

INT_PTR RunDialogTemplate(int templateId, HWND owner, DLGPROC proc, LPARAM param)
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, proc, param);
}

void SetControlText(HWND dialog, int controlId, const std::string& utf8)
{
    SetDlgItemTextW(dialog, controlId, WideText(utf8).c_str());
}
