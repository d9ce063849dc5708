/*
 * Runs the about box modally: its procedure fills the title from the string that RunAboutBox hands
 * over, adds the version text, and closes the box on OK or Cancel.
 */
#include "app/DialogContent.h"
#include "wingui/dialogs/DialogBox.h"
#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

namespace {

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the address of RunAboutBox's productTitle, which stays valid because the box
        // runs modally inside that call.
        SetControlText(dialog, IDC_PRODUCT_TITLE, *reinterpret_cast<const std::string*>(lParam));
        SetControlText(dialog, IDC_VERSION_TEXT, AboutVersionText());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

void RunAboutBox(HWND owner, const std::string& productTitle)
{
    RunDialogTemplate(IDD_ABOUT_BOX, owner, AboutProc, reinterpret_cast<LPARAM>(&productTitle));
}
