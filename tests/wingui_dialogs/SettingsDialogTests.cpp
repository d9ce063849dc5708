/*
 * Tests the communication port box and the ORX echo box. Each case opens a box with a starting
 * value, checks its caption, label, buttons and current selection, may change the selection, then
 * ends the box with OK, Cancel or Escape. OK must report acceptance and write the choice back
 * through the reference. Cancel and Escape must report refusal and leave the value as it was.
 */
#include "DialogDriver.h"

#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Finish { Ok, Cancel, Escape };

// Escape is posted through the box's loop, while OK and Cancel are button clicks.
void FinishBox(HWND dialog, Finish finish)
{
    switch (finish) {
    case Finish::Ok: Press(dialog, IDOK); break;
    case Finish::Cancel: Press(dialog, IDCANCEL); break;
    case Finish::Escape: PressEscape(dialog); break;
    }
}

void ExpectOkAndCancel(HWND dialog)
{
    EXPECT_EQ(ControlText(dialog, IDOK), "OK");
    EXPECT_EQ(ControlText(dialog, IDCANCEL), "Cancel");
}

// Only the number and the label of each choice are checked below.
const std::vector<PortChoice> kThreePorts = {
    {3, "COM3", "/dev/ttyUSB0"}, {7, "COM7", "/dev/ttyS0"}, {12, "COM12", "/dev/ttyACM0"}};

struct CommCase {
    const char* name;
    std::vector<PortChoice> choices;
    int port;
    int shownIndex;  // the list item selected when the box opens, -1 for none
    int selectIndex; // the item selected before finishing, or -1
    Finish finish;
    bool accepted;
    int portAfter;
};

TEST(CommDialogTest, ListsThePortsAndReturnsTheChoice)
{
    const CommCase cases[] = {
        {"the current port is selected", kThreePorts, 7, 1, -1, Finish::Ok, true, 7},
        {"another port chosen", kThreePorts, 3, 0, 2, Finish::Ok, true, 12},
        {"a port not offered: nothing selected, the port kept", kThreePorts, 5, -1, -1, Finish::Ok, true, 5},
        {"a port not offered, then one chosen", kThreePorts, 5, -1, 0, Finish::Ok, true, 3},
        {"no port on this machine: the port kept", {}, 1, -1, -1, Finish::Ok, true, 1},
        {"Cancel after a choice changes nothing", kThreePorts, 3, 0, 1, Finish::Cancel, false, 3},
        {"Escape after a choice changes nothing", kThreePorts, 12, 2, 0, Finish::Escape, false, 12},
    };
    for (const CommCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogDriver driver([&c](HWND dialog) {
            EXPECT_EQ(WindowText(dialog), "Communication Settings");
            EXPECT_EQ(Labels(dialog), "Comm Port");
            ExpectOkAndCancel(dialog);
            HWND list = GetDlgItem(dialog, IDC_PORT_LIST);
            // ASSERT_EQ returns from the script only and leaves the box open; the driver's
            // watchdog then ends it and adds a second failure.
            ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(c.choices.size()));
            for (std::size_t i = 0; i < c.choices.size(); ++i) {
                wchar_t text[32] = {};
                SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                // The label is widened byte by byte, which matches only ASCII labels; the list
                // text is read into a 32-character buffer.
                EXPECT_EQ(std::wstring(text), std::wstring(c.choices[i].label.begin(), c.choices[i].label.end()));
                // Each item carries its port number as item data, and that number is what an
                // accepted box writes back.
                EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, i, 0), c.choices[i].number);
            }
            EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), c.shownIndex);
            if (c.selectIndex >= 0)
                SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c.selectIndex), 0);
            FinishBox(dialog, c.finish);
        });
        int port = c.port;
        EXPECT_EQ(RunCommDialog(driver.Owner(), port, c.choices), c.accepted);
        EXPECT_EQ(port, c.portAfter);
        EXPECT_TRUE(driver.Ran());
    }
}

struct OrxCase {
    const char* name;
    int echoType;
    bool echoShown;  // "Echo" selected when the box opens (else "No Echo")
    int clickId;     // the button clicked before finishing, or 0
    Finish finish;
    bool accepted;
    int echoAfter;
};

TEST(OrxDialogTest, ShowsTheEchoSettingAndReturnsTheChoice)
{
    const OrxCase cases[] = {
        {"echo kept", 1, true, 0, Finish::Ok, true, 1},
        {"no echo kept", 0, false, 0, Finish::Ok, true, 0},
        {"echo type 2 shows No Echo and is saved as 0", 2, false, 0, Finish::Ok, true, 0},
        {"echo switched off", 1, true, IDC_NO_ECHO, Finish::Ok, true, 0},
        {"echo switched on", 0, false, IDC_ECHO, Finish::Ok, true, 1},
        {"Cancel changes nothing", 1, true, IDC_NO_ECHO, Finish::Cancel, false, 1},
        {"Escape changes nothing", 2, false, IDC_ECHO, Finish::Escape, false, 2},
    };
    for (const OrxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogDriver driver([&c](HWND dialog) {
            EXPECT_EQ(WindowText(dialog), "ORX Setting");
            EXPECT_EQ(Labels(dialog), "Select ORX interface setting:");
            EXPECT_EQ(ControlText(dialog, IDC_ECHO), "Echo");
            EXPECT_EQ(ControlText(dialog, IDC_NO_ECHO), "No Echo");
            ExpectOkAndCancel(dialog);
            EXPECT_EQ(IsChecked(dialog, IDC_ECHO), c.echoShown);
            EXPECT_EQ(IsChecked(dialog, IDC_NO_ECHO), !c.echoShown);
            if (c.clickId != 0) {
                Click(dialog, c.clickId);
                EXPECT_TRUE(IsChecked(dialog, c.clickId));
                // The two buttons are exclusive: clicking one unchecks the other.
                EXPECT_FALSE(IsChecked(dialog, c.clickId == IDC_ECHO ? IDC_NO_ECHO : IDC_ECHO));
            }
            FinishBox(dialog, c.finish);
        });
        int echoType = c.echoType;
        EXPECT_EQ(RunOrxDialog(driver.Owner(), echoType), c.accepted);
        EXPECT_EQ(echoType, c.echoAfter);
        EXPECT_TRUE(driver.Ran());
    }
}

} // namespace
