/*
 * Builds and runs the application. InitInstance creates the UI services, the document and the main
 * frame, in that order. It registers this instance as current only after the frame has been
 * created. Run pumps messages through DispatchOne. ExitInstance, which the destructor also calls,
 * marks the UI services as closing and waits for the form to go idle before the frame is
 * destroyed.
 */
#include "wingui/TessarinApp.h"

#include "app/TessarinDoc.h"
#include "errors/ErrorLog.h"
#include "errors/Log.h"
#include "files/ProductLine.h"
#include "link/LinkFlags.h"
#include "platform/WinText.h"
#include "wingui/FormView.h"
#include "wingui/MainFrame.h"
#include "wingui/MessageBoxStyle.h"
#include "wingui/WinGuiUi.h"

namespace {
// Current is null while the application is starting, after a failed Create and after destruction.
CTessarinApp* g_current = nullptr;
} // namespace

CTessarinApp::CTessarinApp(HINSTANCE instance) : m_instance(instance), m_productLine(kUnmatchedProductLine) {}

CTessarinApp::~CTessarinApp()
{
    // This runs before the frame is reset, so a busy form can finish while its windows still
    // exist. The UI services are uninstalled last.
    ExitInstance();
    m_frame.reset();
    if (g_current == this)
        g_current = nullptr;
    InstallUi(nullptr);
}

CTessarinApp* CTessarinApp::Current() { return g_current; }

bool CTessarinApp::InitInstance(int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    ErrorLog().EnableFileLog(0);
    ResolveProductLine(m_productLine);
    SetProductLineNumber(m_productLine);

    auto ui = std::make_unique<CWinGuiUi>();
    m_ui = ui.get();
    InstallUi(std::move(ui));
    Ui().TestAndResetCancelEvent();  // the cancel event starts unsignalled

    m_doc = std::make_unique<CTessarinDoc>();
    m_frame = std::make_unique<CMainFrame>(m_instance, *m_doc, m_productLine);
    m_ui->SetMainFrame(m_frame.get());
    if (!m_frame->Create())
        return false;
    g_current = this;
    ShowWindow(m_frame->Handle(), show);
    UpdateWindow(m_frame->Handle());

    // The title text comes from the product line's table row, which is resolved above.
    m_title = ProductLineTitleText(ProductLineTable[m_productLine].titleString);
    SetWindowTextW(m_frame->Handle(), WideText(m_title).c_str());
    m_frame->ShowPort(m_doc->PortNumber());
    // The per-run log goes to the start directory (the kit folder), by an absolute path: it
    // stays there whatever folder the workflow enters.
    CwFileLog::SetDirectory(m_doc->StartDirectory());
    if (!m_doc->SettingsProblem().empty()) {
        // Said once the window is up; no port is opened until one is chosen.
        ShowMessageBox(m_frame->Handle(), m_doc->SettingsProblemNotice(), CTessarinDoc::kSettingsCaption,
                       MB_OK | MB_ICONEXCLAMATION);
    }
    return true;
}

void CTessarinApp::DispatchOne(MSG& message)
{
    HWND frame = m_frame ? m_frame->Handle() : nullptr;
    // Accelerators are handled first. The form's dialog keyboard handling comes next, so its
    // keystrokes never reach TranslateMessage.
    if (frame && TranslateAcceleratorW(frame, m_frame->Accelerators(), &message))
        return;
    if (m_frame && m_frame->Form() && IsDialogMessageW(m_frame->Form()->Handle(), &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int CTessarinApp::Run()
{
    // With this set, destroying the main frame ends the loop below.
    m_frame->SetQuitOnDestroy(true);
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0)
        DispatchOne(message);
    // GetMessageW returns -1 on error, which gives status 1; a WM_QUIT gives the code passed with
    // the quit.
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

void CTessarinApp::ExitInstance()
{
    // The UI is marked as closing before the wait, so message boxes and dialogs asked for from
    // then on are not shown.
    if (m_ui)
        m_ui->SetClosing();
    if (m_frame && m_frame->Form())
        m_frame->Form()->WaitUntilIdle();
}
