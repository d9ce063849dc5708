/*
 * Asks for the flash rate with radio buttons laid out in FlashRateChoice order, starting on the
 * button that matches the given baud; OK returns the checked rate in baud and Cancel returns 0.
 */
#include "app/DialogContent.h"
#include "wingui/dialogs/DialogBox.h"
#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

namespace {

// Relies on the rate buttons having consecutive ids from IDC_RATE_19200, one for each
// FlashRateChoice index; the result is -1 when no button is checked.
int CheckedRate(HWND dialog)
{
    for (int index = 0; index < FlashRateChoice::kCount; ++index) {
        if (IsDlgButtonChecked(dialog, IDC_RATE_19200 + index) == BST_CHECKED)
            return index;
    }
    return -1;
}

INT_PTR CALLBACK FlashRateProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetControlText(dialog, IDC_FLASH_EXPLANATION, FlashRateChoice::kExplanation);
        // lParam carries the initial baud from RunFlashDialog, not a pointer.
        const int checked = IDC_RATE_19200 + FlashRateChoice::IndexForBaud(static_cast<int>(lParam));
        CheckRadioButton(dialog, IDC_RATE_19200, IDC_RATE_115200, checked);
        SetFocus(GetDlgItem(dialog, checked));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FLASH_OK:
            EndDialog(dialog, FlashRateChoice::BaudForIndex(CheckedRate(dialog)));
            return TRUE;
        case IDCANCEL:  // Escape, or Close on the window menu: no choice
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int RunFlashDialog(HWND owner, int initialBaud)
{
    const INT_PTR baud = RunDialogTemplate(IDD_FLASH_RATE, owner, FlashRateProc, initialBaud);
    // Only a positive result is a rate; -1 (the dialog could not be made) and 0 (cancelled) both
    // come back as 0.
    return baud > 0 ? static_cast<int>(baud) : 0;
}
