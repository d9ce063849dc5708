/*
 * Opens the About box with two product titles and checks its caption, title, version line, OK
 * button and client size in dialog units. One case closes the box with OK and the other with
 * Escape.
 */
#include "DialogDriver.h"

#include "wingui/dialogs/DialogIds.h"
#include "wingui/dialogs/Dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutBoxTest, ShowsTheProductTitleAndTheVersion)
{
    const struct {
        const char* title;
        bool byEscape;
    } cases[] = {{"Radio Flashix", false}, {"Radio Refurbix", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CDialogDriver driver([&c](HWND dialog) {
            EXPECT_EQ(WindowText(dialog), "About");
            EXPECT_EQ(ControlText(dialog, IDC_PRODUCT_TITLE), c.title);
            EXPECT_EQ(ControlText(dialog, IDC_VERSION_TEXT), "Version: " TESSARIN_VERSION_TEXT ", 20-May-2011");
            EXPECT_EQ(ControlText(dialog, IDOK), "OK");
            const SIZE size = ClientSizeInDialogUnits(dialog);
            EXPECT_EQ(size.cx, 235);
            EXPECT_EQ(size.cy, 70);
            if (c.byEscape)
                PressEscape(dialog);
            else
                Press(dialog, IDOK);
        });
        RunAboutBox(driver.Owner(), c.title);
        // Fails the case if the box never went idle, so the script never ran.
        EXPECT_TRUE(driver.Ran());
    }
}

} // namespace
