/*
 * A dialog-based form inside the main frame that shows the workflow's title and description and an
 * owner-drawn program button. Pressing the button runs the workflow's program step on a worker
 * thread while the frame is held disabled. The worker posts kPressEnded back to the form, whose
 * handler joins the worker and re-enables the frame. WaitUntilIdle pumps messages until that join
 * happens, and the destructor calls it so the worker is gone before the window is destroyed.
 */
#include "wingui/FormView.h"

#include "app/FormWorkflow.h"
#include "errors/Error.h"
#include "platform/WinText.h"
#include "wingui/MainFrame.h"
#include "wingui/Resource.h"
#include "wingui/WinGuiUi.h"

#include <exception>

namespace {

// The messages the window's UI services record; none under other UI services.
const CShownMessages* RecordedByTheWindow()
{
    // dynamic_cast gives null when the current UI is not the window's, and the workflow then gets
    // no record.
    const auto* ui = dynamic_cast<const CWinGuiUi*>(&Ui());
    return ui ? &ui->Recorded() : nullptr;
}

} // namespace

CUpgradeFormView::CUpgradeFormView(HINSTANCE instance, CMainFrame& frame, CTessarinDoc& doc)
    : m_instance(instance), m_frame(frame), m_workflow(std::make_unique<CFormWorkflow>(doc, RecordedByTheWindow()))
{
}

CUpgradeFormView::~CUpgradeFormView()
{
    WaitUntilIdle();
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

bool CUpgradeFormView::Create()
{
    m_hwnd = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_UPGRADE_FORM), m_frame.Handle(), DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (!m_hwnd)
        return false;
    // The client edge is added after creation, and SWP_FRAMECHANGED makes the new frame style take
    // effect.
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    m_program.Attach(GetDlgItem(m_hwnd, IDC_PROGRAM));
    m_program.SetIconLeftOffset(15);
    m_program.SetTextGap(1);
    m_program.SetIcon(m_instance, IDI_PROGRAM, 32, 32);
    return true;
}

void CUpgradeFormView::OnInitialUpdate()
{
    // The workflow is updated before its texts are read.
    m_workflow->OnInitialUpdate();
    SetTexts(m_workflow->TitleText(), m_workflow->DescriptionText());
}

void CUpgradeFormView::SetTexts(const std::string& title, const std::string& description)
{
    SetDlgItemTextW(m_hwnd, IDC_TITLE_TEXT, WideText(title).c_str());
    // The static control breaks lines only at "\r\n".
    std::string lines;
    for (char c : description) {
        // A lone "\n" gets a "\r" before it, while an existing "\r\n" is left alone: "a\nb"
        // becomes "a\r\nb".
        if (c == '\n' && (lines.empty() || lines.back() != '\r'))
            lines += '\r';
        lines += c;
    }
    SetDlgItemTextW(m_hwnd, IDC_DESCRIPTION_TEXT, WideText(lines).c_str());
}

void CUpgradeFormView::Enable(bool enabled)
{
    EnableWindow(m_program.Handle(), enabled);
    EnableWindow(m_hwnd, enabled);
}

void CUpgradeFormView::OnProgram()
{
    // A press made while the worker is still running is ignored.
    if (IsRunning())
        return;
    m_frame.HoldDisabled(true);
    // The worker posts to this handle instead of reading m_hwnd from its own thread.
    HWND form = m_hwnd;
    m_worker = std::thread([this, form] {
        // The workflow shows every outcome itself; an error that still escapes it is shown
        // rather than lost.
        try {
            m_workflow->OnProgram();
        } catch (const CError& error) {
            Ui().MessageBox(error.GetText(), "Error", MB_OK | MB_ICONSTOP);
        } catch (const std::exception& error) {
            Ui().MessageBox(error.what(), "Error", MB_OK | MB_ICONSTOP);
        }
        // Posted after every caught outcome, so the frame is re-enabled once the form's thread
        // handles the message.
        PostMessageW(form, kPressEnded, 0, 0);
    });
}

void CUpgradeFormView::OnPressEnded()
{
    // With no worker to join, a stray or repeated message changes nothing.
    if (!m_worker.joinable())
        return;
    m_worker.join();
    m_frame.EndStatusNotices();
    m_frame.HoldDisabled(false);
    SetFocus(m_program.Handle());
    if (m_pressEnded)
        m_pressEnded();
}

void CUpgradeFormView::WaitUntilIdle()
{
    MSG message;
    // The loop ends when OnPressEnded, dispatched here from the worker's posted message, joins the
    // worker.
    while (m_worker.joinable()) {
        // The worker's calls come as posted messages: they are answered while waiting.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // WM_QUIT is posted again so the outer message loop still ends; the break only
                // ends this round of peeking.
                PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

INT_PTR CALLBACK CUpgradeFormView::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        // Returning FALSE from WM_INITDIALOG keeps the system from setting the default focus.
        return FALSE;
    }
    auto* view = reinterpret_cast<CUpgradeFormView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // Cleared so that no later message reaches the view.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no view and get default handling.
    return view ? view->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR CUpgradeFormView::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(m_hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNSHADOW));
        // A message result of 1 tells the dialog manager the background is already erased, so the
        // default erase does not paint over it.
        SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        COLORREF colour = 0;
        switch (GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) {
        case IDC_TITLE_FRAME:
        case IDC_DESCRIPTION_FRAME:
            colour = kFrameText;
            break;
        case IDC_TITLE_TEXT:
        case IDC_DESCRIPTION_TEXT:
            colour = kKitText;
            break;
        case IDC_CAUTION:
            colour = kCautionText;
            break;
        default:
            return FALSE;  // the default colours
        }
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, colour);
        // The text background and the returned brush use the same colour as the erased form
        // background.
        SetBkColor(dc, GetSysColor(COLOR_BTNSHADOW));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNSHADOW));
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the program button is owner-drawn here; other items get default handling.
        if (item->CtlID != IDC_PROGRAM)
            return FALSE;
        m_program.Draw(*item);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PROGRAM && HIWORD(wParam) == BN_CLICKED) {
            OnProgram();
            return TRUE;
        }
        return FALSE;
    case kPressEnded:
        OnPressEnded();
        return TRUE;
    default:
        return FALSE;
    }
}
