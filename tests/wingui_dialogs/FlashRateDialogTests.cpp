/*
 * Opens the flash rate box with several starting rates. Each case checks the texts, picture,
 * default button and size, which radio button is checked on opening and after a click, and the
 * baud rate returned when the box is closed by OK, Escape or the window menu. A last test ends the
 * box with Enter on a radio button.
 */
#include "DialogDriver.h"

#include "app/DialogContent.h"
#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

#include <gtest/gtest.h>

namespace {

enum class Finish { Ok, Escape, WindowMenuClose };

struct FlashCase {
    const char* name;
    int initialBaud;
    int shownIndex;  // the rate selected when the box opens
    int clickIndex;  // the rate clicked before finishing, or -1
    Finish finish;
    int result;  // the baud rate returned, 0 for no choice
};

// A starting rate without its own button (57600, or 0) opens with 19200 checked and returns 19200
// on OK; every case ending without OK returns 0, whatever was clicked.
const FlashCase kFlashCases[] = {
    {"19200 kept", 19200, 0, -1, Finish::Ok, 19200},
    {"57600 shows 19200", 57600, 0, -1, Finish::Ok, 19200},
    {"no rate yet shows 19200", 0, 0, -1, Finish::Ok, 19200},
    {"38400 kept", 38400, 1, -1, Finish::Ok, 38400},
    {"115200 kept", 115200, 2, -1, Finish::Ok, 115200},
    {"115200 changed to 19200", 115200, 2, 0, Finish::Ok, 19200},
    {"57600 changed to 115200", 57600, 0, 2, Finish::Ok, 115200},
    {"19200 changed to 38400", 19200, 0, 1, Finish::Ok, 38400},
    {"Escape after a click: no choice", 38400, 1, 2, Finish::Escape, 0},
    {"Escape at once: no choice", 57600, 0, -1, Finish::Escape, 0},
    {"closed from the window menu: no choice", 115200, 2, 0, Finish::WindowMenuClose, 0},
};

// Indexed like shownIndex and clickIndex, in the order 19200, 38400, 115200.
const int kRateIds[FlashRateChoice::kCount] = {IDC_RATE_19200, IDC_RATE_38400, IDC_RATE_115200};

void ExpectFlashBoxContents(HWND dialog)
{
    EXPECT_EQ(WindowText(dialog), "Configuration");
    EXPECT_EQ(ControlText(dialog, IDC_FLASH_RATE_FRAME), "Flash Rate");
    EXPECT_EQ(ControlText(dialog, IDC_FLASH_EXPLANATION), FlashRateChoice::kExplanation);
    EXPECT_EQ(ControlText(dialog, IDC_FLASH_OK), "OK");
    // The 19200 label is expected with a trailing space.
    EXPECT_EQ(ControlText(dialog, IDC_RATE_19200), "19,200 Bd ");
    EXPECT_EQ(ControlText(dialog, IDC_RATE_38400), "38,400 Bd");
    EXPECT_EQ(ControlText(dialog, IDC_RATE_115200), "115,200 Bd");
    // Even without a Cancel button, Escape and the window menu still end the box, and it returns
    // 0.
    EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), nullptr) << "the box has no Cancel button";
    EXPECT_NE(SendDlgItemMessageW(dialog, IDC_FLASH_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0), 0)
        << "the flash adapter picture is shown";
    // OK must be the default push button, which the Enter test relies on.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDC_FLASH_OK), GWL_STYLE) & BS_DEFPUSHBUTTON);
    const SIZE size = ClientSizeInDialogUnits(dialog);
    EXPECT_EQ(size.cx, 240);
    EXPECT_EQ(size.cy, 114);
}

TEST(FlashRateDialogTest, ShowsTheRateAndReturnsTheChoice)
{
    for (const FlashCase& c : kFlashCases) {
        SCOPED_TRACE(c.name);
        CDialogDriver driver([&c](HWND dialog) {
            ExpectFlashBoxContents(dialog);
            for (int index = 0; index < FlashRateChoice::kCount; ++index)
                EXPECT_EQ(IsChecked(dialog, kRateIds[index]), index == c.shownIndex) << "rate " << index;
            if (c.clickIndex >= 0) {
                Click(dialog, kRateIds[c.clickIndex]);
                for (int index = 0; index < FlashRateChoice::kCount; ++index)
                    EXPECT_EQ(IsChecked(dialog, kRateIds[index]), index == c.clickIndex) << "after the click, rate " << index;
            }
            switch (c.finish) {
            case Finish::Ok: Press(dialog, IDC_FLASH_OK); break;
            case Finish::Escape: PressEscape(dialog); break;
            case Finish::WindowMenuClose: CloseFromWindowMenu(dialog); break;
            }
        });
        EXPECT_EQ(RunFlashDialog(driver.Owner(), c.initialBaud), c.result);
        EXPECT_TRUE(driver.Ran());
    }
}

TEST(FlashRateDialogTest, EnterPressesOk)
{
    CDialogDriver driver([](HWND dialog) {
        Click(dialog, IDC_RATE_38400);
        // Enter is posted to the radio button, not to OK, so it goes through the box's loop to the
        // default button; the 38400 chosen by the click is returned.
        PostMessageW(GetDlgItem(dialog, IDC_RATE_38400), WM_KEYDOWN, VK_RETURN, 1);
    });
    EXPECT_EQ(RunFlashDialog(driver.Owner(), 19200), 38400);
}

} // namespace
