/*
 * Checks the state the window's upgrade leaves behind: no carry-over records remain, and the
 * journal file's last line is JSON for a window press on port 1 that ended "updated", with exactly
 * three messages: the flash rate question answered 115200 first, the success text third.
 */
#include "tests/support/WindowPressJournal.h"

#include "app/FormMessages.h"
#include "app/PressJournal.h"
#include "upgrade/CarryOver.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

void ExpectDemoUpgradeJournalledByTheWindow()
{
    const CCarryOverStore store;
    EXPECT_TRUE(store.List().empty()) << "the carry-over record is removed once restored";
    std::ifstream journal(PressJournalFile(store));
    // Only the final line survives the loop; a missing or empty journal leaves `last` empty and
    // stops the check below.
    std::string line, last;
    while (std::getline(journal, line))
        last = line;
    ASSERT_FALSE(last.empty()) << "the press is journalled";
    const auto entry = nlohmann::json::parse(last);
    EXPECT_EQ(entry["frontEnd"], "window");
    EXPECT_EQ(entry["outcome"], "updated");
    EXPECT_EQ(entry["port"]["number"], 1);
    ASSERT_EQ(entry["messages"].size(), 3u) << last;
    EXPECT_EQ(entry["messages"][0]["text"], "Flash Rate");
    EXPECT_EQ(entry["messages"][0]["answer"], "115200");
    EXPECT_EQ(entry["messages"][2]["text"], FormText::kUpdateSuccessful);
}
