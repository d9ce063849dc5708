// The main frame's own behaviour in the native window: the start view's one switch, the status
// notices the engine sends, the progress window's captions and Cancel, and the menu.
#include "WinGuiTestSupport.h"

#include "app/TessarinDoc.h"
#include "app/WorkflowFlags.h"
#include "files/ProductLine.h"
#include "link/LinkFlags.h"
#include "wingui/FormView.h"
#include "wingui/MainFrame.h"
#include "wingui/Resource.h"
#include "wingui/StartView.h"
#include "wingui/TessarinApp.h"

#include <gtest/gtest.h>

namespace {

class WinGuiFrameTest : public ::testing::Test {
protected:
    // The fixture runs each test inside a scratch current directory holding the demo kit.
    WinGuiFrameTest() : scratch("frame")
    {
        scratch.CopyDemoKit();
        // Set before the app starts so the tests put the form up themselves through SwitchView;
        // the start-view test clears it again.
        CTessarinView::SwitchedThisRun() = true;
    }
    ~WinGuiFrameTest() override
    {
        // Workflow flags and the product line number outlive the app object, so each test puts
        // them back for the next one.
        ResetWorkflowFlags();
        SetProductLineNumber(kUnmatchedProductLine);
    }

    // The application with its form up.
    CMainFrame& StartWithForm()
    {
        // EXPECT rather than ASSERT: gtest's fatal assertions need a void function, and this one
        // returns a reference.
        EXPECT_TRUE(app.InitInstance(SW_SHOWNOACTIVATE));
        app.MainFrame()->SwitchView();
        return *app.MainFrame();
    }

    CScratchCurrentDirectory scratch;
    CTessarinApp app{GetModuleHandleW(nullptr)};
};

TEST_F(WinGuiFrameTest, StartViewSwitchesToTheFormOnceAfterItsWait)
{
    CTessarinView::SwitchedThisRun() = false;
    // The tick and wait are static settings shared by every test, so their values are saved here
    // and restored at the end.
    const int tick = CTessarinView::TickMilliseconds();
    const int wait = CTessarinView::WaitMilliseconds();
    // With a 10 ms tick and a 20 ms wait, the switch comes within a few ticks, far inside the 20 s
    // the pump allows.
    CTessarinView::TickMilliseconds() = 10;
    CTessarinView::WaitMilliseconds() = 20;
    ASSERT_TRUE(app.InitInstance(SW_SHOWNOACTIVATE));
    CMainFrame& frame = *app.MainFrame();
    EXPECT_NE(frame.StartView(), nullptr);
    EXPECT_EQ(frame.Form(), nullptr) << "the start view comes first";
    EXPECT_TRUE(PumpUntil([&] { return frame.Form() != nullptr; }, std::chrono::seconds(20)));
    CUpgradeFormView* form = frame.Form();
    EXPECT_EQ(frame.StartView(), nullptr) << "the start view is gone";
    EXPECT_EQ(WindowText(GetDlgItem(form->Handle(), IDC_TITLE_FRAME)), "Title");
    // A second request (a late tick, a stray message) makes no second form.
    SendMessageW(frame.Handle(), WM_SWITCH_VIEW, 4, 0);
    // The predicate is never true, so this pumps messages for the full 100 ms and lets any work
    // the extra request queued run before the form is compared.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(frame.Form(), form);
    CTessarinView::TickMilliseconds() = tick;
    CTessarinView::WaitMilliseconds() = wait;
}

// Each row: the notices sent in turn, then the message pane's text ("" stands for the pane's
// own text from before the notices).
struct NoticeCase {
    // The WPARAM values sent as WM_STATUS_NOTICE, in order.
    std::vector<int> kinds;
    // The expected text of pane 0 afterwards.
    std::string pane;
    std::string saved;
};

TEST_F(WinGuiFrameTest, StatusNoticesSaveThePaneTextOnceAndPutItBack)
{
    CMainFrame& frame = StartWithForm();
    const std::string own = "Radio: DM450";
    // Traced through the table: 1, 2 and a single 3 each show a "Please Wait" text, while 0, 4 or
    // a second 3 bring back the saved "Radio: DM450". So {1, 2} ends on the flashing text, and {1,
    // 2, 0} passes two waits and ends on the radio's own text.
    const std::vector<NoticeCase> cases = {
        {{1}, "Please Wait: Downloading bootcode ...", own},
        {{2}, "Please Wait: Flashing firmware ...", own},
        {{1, 2}, "Please Wait: Flashing firmware ...", own},
        {{1, 2, 0}, own, ""},
        {{1, 2, 4}, own, ""},
        {{1, 2, 3}, own, ""},
        {{3}, "Please Wait: Verifying Checksum ...", own},
        {{3, 3}, own, ""},
        {{0}, own, ""},
    };
    for (const NoticeCase& c : cases) {
        // Each row first ends any notices left by the row before, then shows the radio's text, so
        // every row starts from the same saved pane.
        frame.EndStatusNotices();
        frame.ShowActivity(own);
        for (int kind : c.kinds)
            SendMessageW(frame.Handle(), WM_STATUS_NOTICE, static_cast<WPARAM>(kind), 0);
        EXPECT_EQ(frame.PaneText(0), c.pane) << "after " << ::testing::PrintToString(c.kinds);
    }
    // A press's end ends its notices, whatever the last one was.
    SendMessageW(frame.Handle(), WM_STATUS_NOTICE, 2, 0);
    frame.EndStatusNotices();
    EXPECT_EQ(frame.PaneText(0), own);
}

TEST_F(WinGuiFrameTest, ProgressCaptionShowsThePercentageOnceItChanges)
{
    CMainFrame& frame = StartWithForm();
    const HWND window = frame.Handle();
    // WPARAM 200 is the step count; LPARAM 0 opens the window without the percentage mode, so it
    // has no Cancel.
    SendMessageW(window, WM_PROGRESS_OPEN, 200, 0);
    CProgressWnd& progress = frame.Progress();
    ASSERT_TRUE(progress.IsCreated());
    EXPECT_TRUE(frame.IsHeldDisabled()) << "the progress window holds the main window";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(progress.Handle(), CProgressWnd::kCancelId)))
        << "no Cancel without the percentage mode";
    // Steps taken so far -> caption.
    const std::vector<std::pair<int, std::string>> captions = {
        {0, "Please Wait"}, {1, "Please Wait"}, {2, "Progress [1%]"}, {100, "Progress [50%]"}, {200, "Progress [100%]"}};
    int steps = 0;
    for (const auto& [after, caption] : captions) {
        // `steps` carries over from row to row, so each row sends only the steps its count adds.
        for (; steps < after; ++steps)
            SendMessageW(window, WM_PROGRESS_STEP, 0, 0);
        EXPECT_EQ(progress.Caption(), caption) << "after " << after << " steps";
    }
    // A second open while the window is up changes nothing.
    const HWND popup = progress.Handle();
    // A second open with 10 steps must leave the same window at position 200.
    SendMessageW(window, WM_PROGRESS_OPEN, 10, 0);
    EXPECT_EQ(progress.Handle(), popup);
    EXPECT_EQ(progress.Position(), 200);
    SendMessageW(window, WM_PROGRESS_CLOSE, 0, 0);
    EXPECT_FALSE(progress.IsCreated());
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(frame.IsHeldDisabled());
}

TEST_F(WinGuiFrameTest, CancelSignalsTheCancelEventOnceAndClosesTheWindow)
{
    CMainFrame& frame = StartWithForm();
    // Clears any cancel signal left from before, so the check after the click sees only this
    // test's.
    Ui().TestAndResetCancelEvent();
    SendMessageW(frame.Handle(), WM_PROGRESS_OPEN, 100, 1);
    CProgressWnd& progress = frame.Progress();
    EXPECT_EQ(progress.Caption(), "Progress Percentage");
    const HWND cancel = GetDlgItem(progress.Handle(), CProgressWnd::kCancelId);
    ASSERT_TRUE(IsWindowVisible(cancel));
    EXPECT_EQ(WindowText(cancel), " Cancel ");
    // BM_CLICK is handled before SendMessage returns, so the window is already gone when the next
    // line checks.
    SendMessageW(cancel, BM_CLICK, 0, 0);
    EXPECT_FALSE(progress.IsCreated());
    EXPECT_FALSE(frame.IsHeldDisabled());
    // Later steps and the close find the window gone.
    SendMessageW(frame.Handle(), WM_PROGRESS_STEP, 0, 0);
    SendMessageW(frame.Handle(), WM_PROGRESS_CLOSE, 0, 0);
    // TestAndResetCancelEvent reports the event and clears it, so a second call gives false.
    EXPECT_TRUE(Ui().TestAndResetCancelEvent());
    EXPECT_FALSE(Ui().TestAndResetCancelEvent()) << "signalled once";
    // The next window starts uncancelled.
    SendMessageW(frame.Handle(), WM_PROGRESS_OPEN, 100, 1);
    EXPECT_TRUE(progress.IsCreated());
    EXPECT_FALSE(progress.IsCancelled());
    SendMessageW(frame.Handle(), WM_PROGRESS_CLOSE, 0, 0);
}

TEST_F(WinGuiFrameTest, MenuPortPaneAndCaption)
{
    CMainFrame& frame = StartWithForm();
    HMENU menu = GetMenu(frame.Handle());
    ASSERT_NE(menu, nullptr);
    // The frame updates its menu items on WM_INITMENUPOPUP; it is sent for submenu 1 so the gray
    // states are set before they are read.
    SendMessageW(frame.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, 1)), 1);
    EXPECT_TRUE(GetMenuState(menu, ID_OPTION_LIST, MF_BYCOMMAND) & MF_GRAYED) << "the option list is always disabled";
    EXPECT_FALSE(GetMenuState(menu, ID_COMM_SETTING, MF_BYCOMMAND) & MF_GRAYED);

    frame.ShowPort(7);
    EXPECT_EQ(frame.PaneText(1), "COM7");
    // SB_GETTEXTLENGTH returns the text length in the low word and the pane's drawing type in the
    // high word, which carries SBT_POPOUT.
    const LRESULT pane = SendMessageW(frame.StatusBar(), SB_GETTEXTLENGTHW, 1, 0);
    EXPECT_EQ(HIWORD(pane) & SBT_POPOUT, SBT_POPOUT) << "the port pane is raised";

    // The demo kit's product line names the window.
    const ProductLineRow& row = ProductLineTable[app.ProductLine()];
    EXPECT_EQ(WindowText(frame.Handle()), ProductLineTitleText(row.titleString));

    // The View menu hides and shows the toolbar.
    SendMessageW(frame.Handle(), WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    EXPECT_FALSE(IsWindowVisible(frame.Toolbar()));
    SendMessageW(frame.Handle(), WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    EXPECT_TRUE(IsWindowVisible(frame.Toolbar()));
}

} // namespace
