/*
 * Checks the plain data behind the dialogs, with no windows: how flash rates map to the rate
 * choice's indexes and labels, which ports are offered and how they are labelled, and the About
 * box's version line.
 */
#include "app/DialogContent.h"
#include "platform/PortTable.h"

#include <gtest/gtest.h>

namespace {

// Only 19200, 38400 and 115200 have an index of their own. Any other value, including 57600, 9600,
// zero and negative, falls back to index 0. An index outside 0..2 gives baud 0 and an empty label.
TEST(FlashRateChoiceTest, RatesAndTheirIndexes)
{
    const struct {
        int baud;
        int index;
    } toIndex[] = {{19200, 0}, {38400, 1}, {115200, 2}, {57600, 0}, {9600, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : toIndex)
        EXPECT_EQ(FlashRateChoice::IndexForBaud(c.baud), c.index) << c.baud;

    const struct {
        int index;
        int baud;
        const char* label;
    } toBaud[] = {{0, 19200, "19,200 Bd "}, {1, 38400, "38,400 Bd"}, {2, 115200, "115,200 Bd"}, {-1, 0, ""}, {3, 0, ""}};
    for (const auto& c : toBaud) {
        EXPECT_EQ(FlashRateChoice::BaudForIndex(c.index), c.baud) << c.index;
        EXPECT_STREQ(FlashRateChoice::Label(c.index), c.label) << c.index;
    }
}

// The entry whose last field is false is dropped, and the others keep their table order. The
// device text adds the second field in brackets, after two spaces, only when that field is not
// empty. PortChoiceIndex gives -1 for an empty list.
TEST(PortChoicesTest, OnlyThePortsPresentInTableOrder)
{
    using Source = PortEntry::Source;
    const std::vector<PortEntry> entries = {
        {3, "/dev/ttyUSB0", "usb-FTDI_cable-if00-port0", Source::Saved, true},
        {4, "/dev/ttyUSB9", "", Source::Saved, false},
        {12, "/dev/ttyS0", "", Source::Found, true},
    };
    const std::vector<PortChoice> choices = PortChoices(entries);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].number, 3);
    EXPECT_EQ(choices[0].label, "COM3");
    EXPECT_EQ(choices[0].device, "/dev/ttyUSB0  (usb-FTDI_cable-if00-port0)");
    EXPECT_EQ(choices[1].number, 12);
    EXPECT_EQ(choices[1].label, "COM12");
    EXPECT_EQ(choices[1].device, "/dev/ttyS0");

    EXPECT_EQ(PortChoiceIndex(choices, 12), 1);
    EXPECT_EQ(PortChoiceIndex(choices, 4), -1) << "a port whose device is gone is not offered";
    EXPECT_EQ(PortChoiceIndex({}, 1), -1);
}

TEST(AboutVersionTextTest, NamesTheVersionAndItsDate)
{
    EXPECT_EQ(AboutVersionText(), "Version: " TESSARIN_VERSION_TEXT ", 20-May-2011");
}

} // namespace
