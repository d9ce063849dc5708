// The workflow's message boxes in the native window: caption, text, buttons and icon as the
// style the workflow passes says, and the answer given back (and recorded for the journal).
#include "WinGuiTestSupport.h"

#include "app/ShownMessages.h"
#include "app/WorkflowFlags.h"
#include "files/ProductLine.h"
#include "link/LinkFlags.h"
#include "wingui/MainFrame.h"
#include "wingui/StartView.h"
#include "wingui/TessarinApp.h"
#include "wingui/WinGuiUi.h"

#include <gtest/gtest.h>

namespace {

// The buttons a box shows, in order, without "&".
std::vector<std::string> Buttons(HWND box)
{
    // Walks the box's direct children in z-order, keeping only visible "Button" windows, so the
    // order matches the box's layout.
    std::vector<std::string> labels;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != "Button" || !IsWindowVisible(child))
            continue;
        std::string label;
        // Drops the '&' mnemonic markers so "&OK" compares as "OK".
        for (char c : WindowText(child))
            if (c != '&')
                label += c;
        labels.push_back(label);
    }
    return labels;
}

// Whether a box shows an icon.
bool ShowsIcon(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // An SS_ICON static only counts once STM_GETICON returns a handle; an icon control with no
        // icon loaded counts as no icon.
        if (ClassName(child) == "Static" && IsWindowVisible(child) &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && SendMessageW(child, STM_GETICON, 0, 0) != 0)
            return true;
    }
    return false;
}

struct BoxCase {
    // The MessageBox style passed in.
    unsigned style;
    std::vector<std::string> buttons;
    bool icon;
    // The label of the button to press.
    std::string press;
    // The value MessageBox must return.
    int answer;
    // The answer text the recorder must keep for the journal.
    std::string recorded;
};

TEST(WinGuiMessageBoxTest, StyleGivesButtonsAndIconAndTheAnswerComesBack)
{
    CScratchCurrentDirectory scratch("boxes");
    scratch.CopyFilesOf(DemoKitFolder());
    // Set before InitInstance, like the frame tests, so no start-view switch runs while the boxes
    // are shown.
    CTessarinView::SwitchedThisRun() = true;
    CTessarinApp app(GetModuleHandleW(nullptr));
    ASSERT_TRUE(app.InitInstance(SW_SHOWNOACTIVATE));
    const std::vector<BoxCase> cases = {
        {MB_OK | MB_ICONSTOP, {"OK"}, true, "OK", IDOK, "OK"},
        {MB_OK | MB_ICONINFORMATION, {"OK"}, true, "OK", IDOK, "OK"},
        {MB_OKCANCEL | MB_ICONINFORMATION, {"OK", "Cancel"}, true, "Cancel", IDCANCEL, "Cancel"},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, {"OK", "Cancel"}, true, "OK", IDOK, "OK"},
        {MB_OK, {"OK"}, false, "OK", IDOK, "OK"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.style);
        // A new answerer for each row; its handler must be queued and started before MessageBox,
        // because that call blocks until the box is answered.
        CModalAnswerer answers;
        std::string caption, text;
        std::vector<std::string> buttons;
        bool icon = false;
        answers.Then([&](HWND box) {
            caption = WindowText(box);
            text = MessageBoxText(box);
            buttons = Buttons(box);
            icon = ShowsIcon(box);
            // The handler's result is whether PressButton found and pressed the labelled button.
            return PressButton(box, c.press);
        });
        answers.Start();
        const int answer = app.UiServices().MessageBox("First line\nsecond line", "NOTE", c.style);
        // Done confirms the queued handler ran.
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(caption, "NOTE");
        EXPECT_EQ(text, "First line\nsecond line");
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(answer, c.answer);
        const std::vector<ShownMessage> shown = app.UiServices().Recorded().All();
        ASSERT_FALSE(shown.empty());
        // The newest recorded message belongs to the box just answered.
        EXPECT_EQ(shown.back().answer, c.recorded);
    }
    // Puts back the process-wide flags and product line this test's app changed.
    ResetWorkflowFlags();
    SetProductLineNumber(kUnmatchedProductLine);
}

} // namespace
