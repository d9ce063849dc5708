// A message box that can no longer be shown (its window has closed) gets the safe answer, and
// the journal of presses still has its text.
#include "app/ShownMessages.h"
#include "platform/UiServices.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownMessages, AnUnshownBoxIsAnsweredCancelWhereItCanBeAndKeptWithThatAnswer)
{
    struct Case {
        unsigned style;
        int answer;
        const char* words;
    } const cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK, "OK"},
        {MB_OKCANCEL | MB_ICONSTOP, IDCANCEL, "Cancel"},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        CShownMessages shown;
        shown.Record("NOTE", "an earlier box", "OK");
        testing::internal::CaptureStderr();
        EXPECT_EQ(shown.RecordUnshown("tessarin-gui", "Error", "Retry the upgrade?", c.style), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessarin-gui: Error: Retry the upgrade?\n");
        const std::vector<ShownMessage> since = shown.Since(1);
        ASSERT_EQ(since.size(), 1u);
        EXPECT_EQ(since[0].caption, "Error");
        EXPECT_EQ(since[0].text, "Retry the upgrade?");
        EXPECT_EQ(since[0].answer, c.words);
    }
}

}  // namespace
