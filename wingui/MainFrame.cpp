/*
 * Builds and runs the main window: its class, menu, toolbar, status bar and start view, with every
 * message routed through the static WindowProc to the frame stored in the window's user data. Work
 * on other threads reaches the frame as posted frame messages (view switch, progress open, step
 * and close, status notices) and carried calls, all handled on the window's thread. A hold counter
 * disables the menus, the toolbar and the form while work runs; the progress window takes and
 * releases a hold through the callback given at construction. Status pane 0 shows the notice or a
 * menu prompt, pane 1 the port and pane 2 the engine's stage.
 */
#include "wingui/MainFrame.h"

#include "app/FormWorkflow.h"
#include "app/ProgressText.h"
#include "app/TessarinDoc.h"
#include "files/ProductLine.h"
#include "platform/SettingsStore.h"
#include "platform/WinText.h"
#include "wingui/FormView.h"
#include "wingui/MessageBoxStyle.h"
#include "wingui/Resource.h"
#include "wingui/StartView.h"
#include "wingui/WinGuiUi.h"
#include "wingui/dialogs/Dialogs.h"

#include <commdlg.h>

namespace {

constexpr wchar_t kClassName[] = L"TessarinMainFrame";
constexpr UINT_PTR kStageTimer = 2;
constexpr int kStagePaneWidth = 240;

// A string resource of the program ("" when there is none).
std::wstring LoadText(HINSTANCE instance, UINT id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// A command's prompt: the status bar's part (before the line break) or the tool tip's (after).
std::wstring Prompt(HINSTANCE instance, UINT id, bool toolTip)
{
    // For a resource "Set the port\nPort" the status part is "Set the port" and the tip is "Port";
    // text without a line break is all status part and gives an empty tip.
    const std::wstring text = LoadText(instance, id);
    const size_t split = text.find(L'\n');
    if (split == std::wstring::npos)
        return toolTip ? std::wstring() : text;
    return toolTip ? text.substr(split + 1) : text.substr(0, split);
}

} // namespace

CMainFrame::CMainFrame(HINSTANCE instance, CTessarinDoc& doc, int productLine)
    : m_instance(instance),
      m_doc(doc),
      m_productLine(productLine),
      m_progress(
          instance, [this](bool hold) { HoldDisabled(hold); }, [] { Ui().SetCancelEvent(); }),
      m_notice(Utf8Text(LoadText(instance, IDS_IDLE_MESSAGE)))
{
}

CMainFrame::~CMainFrame()
{
    // The progress window, form and start view go before the frame window, so the resets in
    // WM_DESTROY, sent by DestroyWindow, find them already empty.
    m_progress.Destroy();
    m_form.reset();
    m_startView.reset();
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    if (m_toolbarImages)
        ImageList_Destroy(m_toolbarImages);
}

bool CMainFrame::Create()
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProc;
    type.hInstance = m_instance;
    type.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kClassName;
    RegisterClassExW(&type);  // fails harmlessly when a second frame registers it again
    m_accelerators = LoadAcceleratorsW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // The menu handed to CreateWindowExW belongs to the window from then on and is destroyed with
    // it.
    HMENU menu = LoadMenuW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // The caption is the product name until the application sets the kit's title.
    m_hwnd = CreateWindowExW(0, kClassName, WideText(kProductName).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                             CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr, menu, m_instance, this);
    // Without a window Create returns before the bars and view are made, leaving m_hwnd null.
    if (!m_hwnd)
        return false;
    CreateBars();
    m_startView = std::make_unique<CTessarinView>(m_instance, m_hwnd, m_productLine);
    // If the start view cannot be created, Create returns false although the frame window and its
    // bars exist.
    if (!m_startView->Create())
        return false;
    // Layout runs before the view's initial update, so the view already has its size between the
    // toolbar and the status bar.
    Layout();
    m_startView->OnInitialUpdate();
    return true;
}

void CMainFrame::CreateBars()
{
    m_toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | CCS_TOP, 0, 0, 0, 0, m_hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TOOLBAR)), m_instance, nullptr);
    SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // 16 x 15 is the size of each image cut from the toolbar bitmap.
    SendMessageW(m_toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    // The toolbar bitmap's light grey becomes the system's button face.
    TBADDBITMAP bitmap{m_instance, IDR_MAINFRAME};
    // 3 is the number of images added from the bitmap; the buttons below use indices 0 to 2.
    SendMessageW(m_toolbar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&bitmap));
    // Each entry gives image index, command, state and style; the separator uses no image, and the
    // four entries match the count passed to TB_ADDBUTTONS.
    TBBUTTON buttons[] = {
        {0, ID_COMM_SETTING, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {1, ID_ORX_SETTING, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {2, ID_APP_ABOUT, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
    };
    SendMessageW(m_toolbar, TB_ADDBUTTONS, 4, reinterpret_cast<LPARAM>(buttons));
    SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);

    m_statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                  m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUS_BAR)), m_instance,
                                  nullptr);
    // SetPanes needs the status bar's font and width, so it runs once the bar exists; ShowNotice
    // then fills pane 0.
    SetPanes();
    ShowNotice();
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE is the first message carrying the create parameter; storing the frame pointer
    // here lets every later message find it, while messages sent before it have no pointer and go
    // to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<CMainFrame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (frame == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // At WM_NCDESTROY, the window's last message, the pointer and m_hwnd are cleared so the
    // destructor does not destroy the window again; the message itself still reaches Dispatch.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        frame->m_hwnd = nullptr;
    }
    return frame->Dispatch(message, wParam, lParam);
}

LRESULT CMainFrame::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A call carried over from the worker thread runs here, on the window's thread.
    case CWinGuiUi::kCarriedCall:
        CWinGuiUi::RunCarriedCall(lParam);
        return 0;
    case WM_SWITCH_VIEW:
    case WM_PROGRESS_OPEN:
    case WM_PROGRESS_STEP:
    case WM_PROGRESS_CLOSE:
    case WM_STATUS_NOTICE:
        return OnFrameMessage(message, wParam, lParam);
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_SETFOCUS:
        // Focus given to the frame passes on to the form's Program button; before the switch to
        // the form it stays on the frame.
        if (m_form)
            SetFocus(m_form->ProgramButton());
        return 0;
    case WM_TIMER:
        // Only the stage timer refreshes the stage pane, so the elapsed time it shows advances
        // once a second between reports.
        if (wParam == kStageTimer)
            ShowStage();
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_GETDISPINFOW) {
            auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            // The tooltip keeps only the pointer put in lpszText, so the text is held in a static
            // string that outlives this handler; each request overwrites it.
            static std::wstring text;
            text = Prompt(m_instance, static_cast<UINT>(header->idFrom), true);
            tip->lpszText = text.data();
        }
        return 0;
    }
    case WM_MENUSELECT: {
        // The command's prompt while its menu item is selected; the pane's own text after.
        const UINT id = LOWORD(wParam);
        // A menu item here is not a popup, not the 0xFFFF flags sent as the menu closes, and not
        // id 0; for anything else, or a command without a prompt, pane 0 shows the notice.
        const bool item = !(HIWORD(wParam) & MF_POPUP) && HIWORD(wParam) != 0xFFFF && id != 0;
        const std::wstring prompt = item ? Prompt(m_instance, id, false) : std::wstring();
        SendMessageW(m_statusBar, SB_SETTEXTW, 0,
                     reinterpret_cast<LPARAM>(prompt.empty() ? WideText(m_notice.Text()).c_str() : prompt.c_str()));
        return 0;
    }
    case WM_EXITMENULOOP:
        ShowNotice();
        return 0;
    case WM_INITMENUPOPUP: {
        HMENU menu = reinterpret_cast<HMENU>(wParam);
        // The check marks follow the bars' actual visibility each time a menu opens.
        CheckMenuItem(menu, ID_VIEW_TOOLBAR, IsWindowVisible(m_toolbar) ? MF_CHECKED : MF_UNCHECKED);
        CheckMenuItem(menu, ID_VIEW_STATUS_BAR, IsWindowVisible(m_statusBar) ? MF_CHECKED : MF_UNCHECKED);
        // No command handles the option list: it stays disabled.
        EnableMenuItem(menu, ID_OPTION_LIST, MF_GRAYED);
        return 0;
    }
    case WM_CLOSE:
        // While an upgrade runs the window stays: closing it would leave the radio half written.
        if (CFormWorkflow::MayCloseWindow(m_form && m_form->IsRunning(), IsHeldDisabled()))
            DestroyWindow(m_hwnd);
        return 0;
    case WM_DESTROY:
        // The form and the views are dropped while the window is being destroyed, so none of them
        // outlives its handle; only a frame set to quit on destroy ends the message loop.
        m_progress.Destroy();
        m_form.reset();
        m_startView.reset();
        if (m_quitOnDestroy)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}

intptr_t CMainFrame::OnFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SWITCH_VIEW:
        SwitchView();
        break;
    case WM_PROGRESS_OPEN:
        OnProgressOpen(wParam, lParam);
        break;
    case WM_PROGRESS_STEP:
        OnProgressStep();
        break;
    case WM_PROGRESS_CLOSE:
        OnProgressClose();
        break;
    case WM_STATUS_NOTICE:
        m_notice.Notice(static_cast<int>(wParam));
        ShowNotice();
        break;
    default:
        break;
    }
    return 0;
}

void CMainFrame::OnProgressOpen(uintptr_t upper, intptr_t percentMode)
{
    // percentMode 1 asks for a percentage window with Cancel; any other value gives the plain wait
    // window without it.
    const bool percent = percentMode == 1;
    // A second open while the window is up changes neither range nor bar; it only adds Cancel when
    // a percentage window is asked for.
    if (m_progress.IsCreated()) {
        // The patch entries open their cancellable window inside the run's own: their Cancel
        // is offered there.
        if (percent)
            m_progress.ShowCancel();
        return;
    }
    m_progress.CreatePopup(m_hwnd, percent ? "Progress Percentage" : "Please Wait", true, percent);
    m_progress.ArrangeControls(2, 250);
    m_progress.BeginModal(m_hwnd, CProgressWnd::kCaptionTitle, false);
    // The bar counts from 0 to `upper` in steps of 1, so each WM_PROGRESS_STEP advances it one
    // unit.
    m_progress.SetBarRange(0, static_cast<int>(upper), 1);
    m_progress.ShowMessage();
}

void CMainFrame::OnProgressStep()
{
    // The Cancel button signals the cancel event itself when pressed: the window is gone by
    // the next step.
    if (m_progress.IsCreated())
        m_progress.StepBar();
}

void CMainFrame::OnProgressClose()
{
    if (!m_progress.IsCreated())
        return;
    // The message and bar are cleared, the window is hidden, and Destroy releases the hold that
    // BeginModal took.
    m_progress.ResetPopup();
    m_progress.HidePopup();
    m_progress.Destroy();
}

void CMainFrame::SetProgressText(const std::string& text) { m_progress.SetMessage(text); }

void CMainFrame::SetPanes()
{
    // Pane 1 is as wide as its indicator text; the stage pane only while a run reports.
    HDC dc = GetDC(m_statusBar);
    // The indicator is measured in the status bar's own font, so pane 1 is wide enough for it.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_statusBar, WM_GETFONT, 0, 0)));
    const std::wstring indicator = LoadText(m_instance, IDS_INDICATOR_PORT);
    SIZE size{};
    GetTextExtentPoint32W(dc, indicator.c_str(), static_cast<int>(indicator.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(m_statusBar, dc);
    RECT client{};
    GetClientRect(m_statusBar, &client);
    // With a client width of 600, a scroll-bar width of 17, an indicator 60 wide and the stage
    // shown, right is 583 and the edges are 267, 343 and -1, the last running pane 2 to the bar's
    // end.
    const int portWidth = size.cx + 16;
    const int stageWidth = m_stageShown ? kStagePaneWidth : 0;
    const int right = client.right - GetSystemMetrics(SM_CXVSCROLL);
    int edges[3] = {right - portWidth - stageWidth, right - stageWidth, -1};
    // A narrow bar would give a negative first edge; clamping it to 0 leaves pane 0 empty instead
    // of out of order.
    if (edges[0] < 0)
        edges[0] = 0;
    SendMessageW(m_statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
}

void CMainFrame::Layout()
{
    // WM_SIZE arrives during CreateWindowExW, before the bars and view exist, so each is checked
    // and a missing one takes no space.
    if (!m_hwnd)
        return;
    RECT client{};
    GetClientRect(m_hwnd, &client);
    int top = client.top;
    int bottom = client.bottom;
    if (m_toolbar && IsWindowVisible(m_toolbar)) {
        // TB_AUTOSIZE, and WM_SIZE to the status bar, fit both bars to the frame's new width
        // before their heights are read.
        SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
        RECT bar{};
        GetWindowRect(m_toolbar, &bar);
        top += bar.bottom - bar.top;
    }
    if (m_statusBar && IsWindowVisible(m_statusBar)) {
        SendMessageW(m_statusBar, WM_SIZE, 0, 0);
        SetPanes();
        RECT bar{};
        GetWindowRect(m_statusBar, &bar);
        bottom -= bar.bottom - bar.top;
    }
    HWND view = m_form ? m_form->Handle() : (m_startView ? m_startView->Handle() : nullptr);
    if (view)
        MoveWindow(view, client.left, top, client.right - client.left, bottom > top ? bottom - top : 0, TRUE);
}

std::string CMainFrame::PaneText(int pane) const
{
    // LOWORD of the reply is the length without the terminator, so one more character is allocated
    // for SB_GETTEXTW and then trimmed off.
    const auto length = LOWORD(SendMessageW(m_statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane), 0));
    std::wstring text(length + 1u, L'\0');
    SendMessageW(m_statusBar, SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return Utf8Text(text);
}

void CMainFrame::ShowPort(int number)
{
    // An unknown port (the settings cannot be read) is shown as such, never as a number.
    const std::string text = number > 0 ? "COM" + std::to_string(number) : std::string("COM?");
    // SBT_POPOUT draws pane 1 raised.
    SendMessageW(m_statusBar, SB_SETTEXTW, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>(WideText(text).c_str()));
}

void CMainFrame::ShowActivity(const std::string& text)
{
    m_notice.SetText(text);
    ShowNotice();
}

void CMainFrame::ShowNotice()
{
    SendMessageW(m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(m_notice.Text()).c_str()));
    // UpdateWindow repaints the pane at once, before the thread returns to its message loop.
    UpdateWindow(m_statusBar);
}

void CMainFrame::EndStatusNotices()
{
    m_notice.EndAll();
    ShowNotice();
}

void CMainFrame::ShowProgress(const ProgressReport& report)
{
    m_report = report;
    m_reportTime = std::chrono::steady_clock::now();
    // A finished report hides the stage pane; only a change of shown state resizes the panes and
    // starts or stops the one-second timer, so repeated reports do not restart it.
    const bool shown = !report.Finished();
    if (shown != m_stageShown) {
        m_stageShown = shown;
        SetPanes();
        if (shown)
            SetTimer(m_hwnd, kStageTimer, 1000, nullptr);
        else
            KillTimer(m_hwnd, kStageTimer);
    }
    ShowStage();
}

void CMainFrame::ShowStage()
{
    // `since` is the seconds elapsed since the last report, so the text can advance while the
    // timer fires between reports.
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_reportTime).count();
    const std::string text = m_stageShown ? ProgressReportText(m_report, since) : std::string();
    SendMessageW(m_statusBar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(WideText(text).c_str()));
}

void CMainFrame::HoldDisabled(bool hold)
{
    // An extra release cannot push the count below 0, where the m_holds == 0 test would fail and
    // leave the window disabled.
    m_holds += hold ? 1 : -1;
    if (m_holds < 0)
        m_holds = 0;
    ApplyHolds();
}

void CMainFrame::ApplyHolds()
{
    const bool enabled = m_holds == 0;
    if (HMENU menu = GetMenu(m_hwnd)) {
        // Each top-level menu is enabled or greyed by position; DrawMenuBar then repaints the bar
        // so the new state shows at once.
        for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i)
            EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
        DrawMenuBar(m_hwnd);
    }
    EnableWindow(m_toolbar, enabled);
    if (m_form)
        m_form->Enable(enabled);
}

void CMainFrame::SwitchView()
{
    // A second switch does nothing, so the form is made once.
    if (m_form)
        return;
    m_form = std::make_unique<CUpgradeFormView>(m_instance, *this, m_doc);
    // When the form cannot be created the start view stays as it was.
    if (!m_form->Create()) {
        m_form.reset();
        return;
    }
    ShowWindow(m_form->Handle(), SW_SHOW);
    if (m_startView)
        ShowWindow(m_startView->Handle(), SW_HIDE);
    Layout();
    // ApplyHolds passes the present hold state to the new form, which did not exist when the holds
    // were last applied.
    ApplyHolds();
    // The start view asked for this by a posted message: it is no longer at work and goes now.
    m_startView.reset();
    m_form->OnInitialUpdate();
}

void CMainFrame::OnCommand(int id)
{
    // Exit and the bar toggles are handled before the hold check, so they still run while work
    // holds the frame.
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
    // it freed or took to the view.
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
    // The dialog edits a local copy, so when it returns false nothing in the document or the
    // settings changes.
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
    // The settings are read again, then the port pane and the form are refreshed from them.
    m_doc.LoadSettings();
    ShowPort(m_doc.PortNumber());
    if (m_form)
        m_form->OnInitialUpdate();
}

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
