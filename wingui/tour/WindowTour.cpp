/*
 * Drives the window tour from a thread timer. Each tick advances a numbered state only after a
 * per-step wait counted from m_stepStart. Dialogs are opened by posting menu commands, and the
 * modal box that comes up is found among the thread's windows and answered by clicking its
 * buttons. Snap saves pictures and Fail counts problems. Finish stops the timer and closes the
 * main window so the application's run ends.
 */
#include "wingui/tour/WindowTour.h"

#include "wingui/FormView.h"
#include "wingui/MainFrame.h"
#include "wingui/Resource.h"
#include "wingui/TessarinApp.h"
#include "wingui/dialogs/DialogBox.h"
#include "wingui/dialogs/DialogIds.h"
#include "wingui/tour/ScreenPicture.h"

#include <commctrl.h>

#include <cstdio>

namespace {

// Polling period of the timer.
constexpr UINT kTickMs = 50;
// Overall limit, counted from Start, after which the tour gives up.
constexpr ULONGLONG kTourLimitMs = 10 * 60 * 1000;
// Time for a window that has just come up to be drawn before its picture is taken.
constexpr ULONGLONG kSettleMs = 400;

// Lets the static timer callback reach the running tour; it is cleared by the destructor.
CWindowTour* g_tour = nullptr;

bool HasClass(HWND window, const wchar_t* name)
{
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    return lstrcmpiW(className, name) == 0;
}

// "#32770" is the class of both dialog boxes and message boxes. Requiring the box to be enabled
// skips an owner that a nested box has disabled. When several boxes match, the last one enumerated
// wins.
BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    if (IsWindowVisible(window) && IsWindowEnabled(window) && HasClass(window, L"#32770"))
        *reinterpret_cast<HWND*>(found) = window;
    return TRUE;
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM list)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Presses the first of `ids` that the box has; false when it has none.
bool PressOneOf(HWND box, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (HWND button = GetDlgItem(box, id)) {
            // Only the first id present is clicked.
            SendMessageW(button, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

} // namespace

HWND ModalBox()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string StaticTexts(HWND box)
{
    std::string texts;
    // Walks only the box's direct children, in z-order.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (HasClass(child, L"Static") && GetWindowTextLengthW(child) > 0)
            texts += (texts.empty() ? "" : "\n") + WindowTextOf(child);
    }
    return texts;
}

CWindowTour::CWindowTour(CTessarinApp& app, std::filesystem::path outDir) : m_app(app), m_outDir(std::move(outDir)) {}

CWindowTour::~CWindowTour()
{
    // Finish may already have killed the timer and zeroed it.
    if (m_timer)
        KillTimer(nullptr, m_timer);
    g_tour = nullptr;
}

void CWindowTour::Start()
{
    g_tour = this;
    m_start = m_stepStart = GetTickCount64();
    // A timer with no window is dispatched by whatever message loop the thread runs, including the
    // modal loops of dialogs and message boxes, so ticks keep coming while a box is up.
    m_timer = SetTimer(nullptr, 0, kTickMs, OnTimer);
}

void CALLBACK CWindowTour::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // m_busy stops a tick from starting inside another, should a call made in Tick run a message
    // loop that dispatches this timer again.
    if (g_tour && !g_tour->m_busy) {
        g_tour->m_busy = true;
        g_tour->Tick();
        g_tour->m_busy = false;
    }
}

void CWindowTour::Next()
{
    ++m_state;
    m_stepStart = GetTickCount64();
}

bool CWindowTour::Waited(ULONGLONG milliseconds) const { return GetTickCount64() - m_stepStart >= milliseconds; }

void CWindowTour::Tick()
{
    if (GetTickCount64() - m_start > kTourLimitMs) {
        // The timeout still takes a picture of the stuck state before closing.
        Fail("no end after 10 minutes");
        Snap("timeout");
        Finish();
        return;
    }
    CMainFrame* frame = m_app.MainFrame();
    if (!frame)
        return;
    switch (m_state) {
    case 0:
        if (Waited(300)) {
            Snap("start-view");
            Next();
        }
        break;
    case 1:
        // Waits until the form exists, then gives it 800 ms to be drawn.
        if (frame->Form() && Waited(800)) {
            Snap("upgrade-form");
            Next();
        }
        break;
    case 2: OpenByCommand(ID_COMM_SETTING); break;
    case 3: SnapDialog("Communication Settings", "comm-settings", IDCANCEL); break;
    case 4: OpenByCommand(ID_ORX_SETTING); break;
    case 5: SnapDialog("ORX Setting", "orx-setting", IDCANCEL); break;
    case 6: OpenByCommand(ID_APP_ABOUT); break;
    case 7: SnapDialog("About", "about", IDOK); break;
    case 8:
        if (Waited(300)) {
            // Starts the upgrade; state 9 then answers each box that it brings up.
            SendMessageW(frame->Form()->ProgramButton(), BM_CLICK, 0, 0);
            Next();
        }
        break;
    case 9: Upgrade(); break;
    case 10:
        // After the success message (or an error): decline whatever else is asked until the
        // press has ended.
        if (HWND box = ModalBox(); box && box != m_answered && Waited(kSettleMs)) {
            PressOneOf(box, {IDCANCEL, IDOK});
            m_answered = box;
        }
        if (!frame->Form()->IsRunning())
            Finish();
        break;
    default: break;
    }
}

void CWindowTour::OpenByCommand(int command)
{
    // Posted: the box's own message loop must not run inside this tick.
    if (Waited(200)) {
        // The following state polls ModalBox until the box is up; its settle wait counts from this
        // post, not from the box's appearance.
        PostMessageW(m_app.MainFrame()->Handle(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
        Next();
    }
}

void CWindowTour::SnapDialog(const char* caption, const char* name, int button)
{
    HWND box = ModalBox();
    if (!box || !Waited(kSettleMs))
        return;
    // A wrong caption is counted as a failure, but the picture is still taken and the box is still
    // closed, so the tour goes on.
    if (WindowTextOf(box) != caption)
        Fail(std::string("expected the box \"") + caption + "\", found \"" + WindowTextOf(box) + "\"");
    Snap(name);
    PressOneOf(box, {button});
    Next();
}

void CWindowTour::Upgrade()
{
    CProgressWnd& progress = m_app.MainFrame()->Progress();
    if (!m_progressShot && progress.IsCreated() && IsWindowVisible(progress.Handle())) {
        PBRANGE range{};
        SendDlgItemMessageW(progress.Handle(), CProgressWnd::kBarId, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        // Takes one picture once the bar is past a third of a range larger than 20; for example,
        // with a range of 0..100 the position must exceed 33.
        if (range.iHigh > 20 && progress.Position() > range.iHigh / 3) {
            Snap("progress");
            m_progressShot = true;
        }
    }
    HWND box = ModalBox();
    // A box that was already answered is ignored until a new one appears, and each new box waits
    // kSettleMs after the previous answer.
    if (!box || box == m_answered || !Waited(kSettleMs))
        return;
    const std::string caption = WindowTextOf(box);
    const std::string text = StaticTexts(box);
    if (caption == "Configuration") {
        Snap("flash-rate");
        // Selects 115,200 Bd before OK, overriding the preset rate.
        SendDlgItemMessageW(box, IDC_RATE_115200, BM_CLICK, 0, 0);
        PressOneOf(box, {IDC_FLASH_OK});
    } else if (text.find("Radio Update is successful") != std::string::npos) {
        Snap("success");
        PressOneOf(box, {IDOK});
        if (!m_progressShot)
            Fail("the progress window was not seen");
        // Moves to state 10, which declines whatever follows until the run ends.
        Next();
    } else if (text.find("1) Switch the radio ON/OFF") != std::string::npos) {
        Snap("bootstrap-prompt");
        PressOneOf(box, {IDOK});
    } else {
        Fail("unexpected message [" + caption + "] " + text);
        Snap("message-" + std::to_string(++m_messages));
        // An error ends the tour: Cancel where offered (no retry), else OK.
        PressOneOf(box, {IDCANCEL, IDOK});
        Next();
    }
    m_answered = box;
    // Restarts the settle wait from this answer for the next box.
    m_stepStart = GetTickCount64();
}

void CWindowTour::Finish()
{
    KillTimer(nullptr, m_timer);
    m_timer = 0;
    // -1 matches no case, so any tick still dispatched does nothing.
    m_state = -1;
    // Posted rather than sent, so the close happens in the main loop after this tick has returned.
    PostMessageW(m_app.MainFrame()->Handle(), WM_CLOSE, 0, 0);
}

void CWindowTour::Snap(const std::string& name)
{
    // The main window and whatever of this thread is up over it.
    std::vector<HWND> windows{m_app.MainFrame()->Handle()};
    // Adds every visible top-level window of this thread; the frame may appear twice, which does
    // not change the union.
    EnumThreadWindows(GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&windows));
    const std::filesystem::path path = m_outDir / (name + ".bmp");
    // A picture that cannot be saved counts as a failure, not as a picture.
    if (SaveScreenPicture(windows, path.wstring()))
        ++m_pictures;
    else
        Fail("cannot save " + path.string());
}

void CWindowTour::Fail(const std::string& what)
{
    std::fprintf(stderr, "tour: %s\n", what.c_str());
    ++m_failures;
}
