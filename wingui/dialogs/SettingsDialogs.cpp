/*
 * The Communication Settings and ORX Setting dialogs. Each one works on a copy of the caller's
 * value, whose address goes in as WM_INITDIALOG's parameter and is kept in the dialog's user data
 * by DialogState. The caller's value is written back only when the dialog ends with 1 (OK), so
 * Cancel leaves it unchanged.
 */
#include "app/DialogContent.h"
#include "platform/WinText.h"
#include "wingui/dialogs/DialogBox.h"
#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

namespace {

// The port being edited and the ports to offer; it lives on RunCommDialog's stack for the whole
// modal run.
struct CommState {
    int port;
    const std::vector<PortChoice>* choices;
};

INT_PTR CALLBACK CommProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_INITDIALOG get null here; only the WM_INITDIALOG and
    // WM_COMMAND branches use the pointer.
    auto* state = DialogState<CommState>(dialog, message, lParam);
    HWND list = GetDlgItem(dialog, IDC_PORT_LIST);
    switch (message) {
    case WM_INITDIALOG:
        for (const PortChoice& choice : *state->choices) {
            const std::wstring label = WideText(choice.label);
            // Each item carries its port number as item data, so a selection maps back to a port
            // whatever order the list keeps its items in.
            const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), choice.number);
        }
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(PortChoiceIndex(*state->choices, state->port)), 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // With nothing selected the port stays as it was: the setting is always a port number.
            const LRESULT item = SendMessageW(list, CB_GETCURSEL, 0, 0);
            if (item != CB_ERR)
                state->port = static_cast<int>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK OrxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* echoType = DialogState<int>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        // Only 1 checks Echo; any other value checks No Echo.
        CheckRadioButton(dialog, IDC_ECHO, IDC_NO_ECHO, *echoType == 1 ? IDC_ECHO : IDC_NO_ECHO);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            *echoType = IsDlgButtonChecked(dialog, IDC_ECHO) == BST_CHECKED ? 1 : 0;
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool RunCommDialog(HWND owner, int& port) { return RunCommDialog(owner, port, AvailablePortChoices()); }

bool RunCommDialog(HWND owner, int& port, const std::vector<PortChoice>& choices)
{
    // A copy, so a cancelled dialog leaves the caller's port as it was.
    CommState state{port, &choices};
    // Only EndDialog(1) from OK counts; 0 from Cancel and -1 from a failed template both return
    // false.
    if (RunDialogTemplate(IDD_COMM_SETTINGS, owner, CommProc, reinterpret_cast<LPARAM>(&state)) != 1)
        return false;
    port = state.port;
    return true;
}

bool RunOrxDialog(HWND owner, int& echoType)
{
    // The same copy-then-commit as for the port: `echoType` changes only on OK.
    int chosen = echoType;
    if (RunDialogTemplate(IDD_ORX_SETTING, owner, OrxProc, reinterpret_cast<LPARAM>(&chosen)) != 1)
        return false;
    echoType = chosen;
    return true;
}
