/*
 * Runs the main frame's commands from the menus, the toolbar and the accelerators. Exit and the
 * two bar toggles run at any time, while the settings dialogs, the about box, New and Open are
 * refused while IsHeldDisabled reports a hold. Each settings command copies a value from the
 * document and lets a dialog edit the copy. It then writes the value back and saves the settings,
 * warning in a message box when saving fails.
 */
#include "wingui/MainFrame.h"

#include "app/TessarinDoc.h"
#include "files/ProductLine.h"
#include "platform/SettingsStore.h"
#include "wingui/FormView.h"
#include "wingui/MessageBoxStyle.h"
#include "wingui/Resource.h"
#include "wingui/dialogs/Dialogs.h"

#include <commdlg.h>

// The main frame's commands: the menus', the toolbar's and the accelerators'.

void CMainFrame::OnCommand(int id)
{
    // Exit and the bar toggles are handled before the hold check, so they still run while an
    // upgrade or the progress window holds the frame.
    switch (id) {
    case ID_APP_EXIT:
        SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
        return;
    case ID_VIEW_TOOLBAR:
        ToggleBar(m_toolbar, id);
        return;
    case ID_VIEW_STATUS_BAR:
        ToggleBar(m_statusBar, id);
        return;
    default:
        break;
    }
    // The other commands wait while some work holds the window.
    if (IsHeldDisabled())
        return;
    switch (id) {
    case ID_COMM_SETTING:
        OnCommSetting();
        break;
    case ID_ORX_SETTING:
        OnOrxSetting();
        break;
    case ID_APP_ABOUT:
        OnAbout();
        break;
    case ID_FILE_NEW:
        OnNew();
        break;
    case ID_FILE_OPEN:
        OnOpen();
        break;
    default:
        break;  // the other accelerator commands have no handler
    }
}

void CMainFrame::ToggleBar(HWND bar, int command)
{
    // The new state is the opposite of the bar's current visibility; Layout then gives the space
    // the bar freed or took to the view.
    const bool show = !IsWindowVisible(bar);
    ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
    if (HMENU menu = GetMenu(m_hwnd))
        CheckMenuItem(menu, static_cast<UINT>(command), show ? MF_CHECKED : MF_UNCHECKED);
    Layout();
}

void CMainFrame::SaveSettings()
{
    if (!m_doc.SaveSettings())
        ShowMessageBox(m_hwnd, CTessarinDoc::UnsavedSettingNotice(Settings().LastError()),
                       CTessarinDoc::kSettingsCaption, MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::OnCommSetting()
{
    // The dialog edits a local copy, so when it returns false the document, the saved settings and
    // the port pane are left unchanged.
    int port = m_doc.PortNumber();
    if (!RunCommDialog(m_hwnd, port))
        return;
    m_doc.SetPortNumber(port);
    SaveSettings();
    ShowPort(m_doc.PortNumber());
}

void CMainFrame::OnOrxSetting()
{
    int echo = m_doc.EchoType();
    if (!RunOrxDialog(m_hwnd, echo))
        return;
    m_doc.SetEchoType(echo);
    SaveSettings();
}

void CMainFrame::OnAbout()
{
    // A product line outside 0..kProductLineCount-1 falls back to the unmatched row, so
    // m_productLine itself never indexes the table out of range.
    const int row = m_productLine >= 0 && m_productLine < kProductLineCount ? m_productLine : kUnmatchedProductLine;
    RunAboutBox(m_hwnd, ProductLineTitleText(ProductLineTable[row].secondTitleString));
}

void CMainFrame::OnNew()
{
    m_doc.LoadSettings();
    ShowPort(m_doc.PortNumber());
    if (m_form)
        m_form->OnInitialUpdate();
}

// The file dialog only confirms that an existing file was chosen; a cancelled dialog does nothing.
void CMainFrame::OnOpen()
{
    // Nothing is read from the file: choosing one starts the form afresh, as New does.
    wchar_t file[MAX_PATH] = L"";
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = m_hwnd;
    open.lpstrFilter = L"All Files (*.*)\0*.*\0";
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&open))
        OnNew();
}
