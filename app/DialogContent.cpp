/*
 * Maps the flash rate choice between radio button index and baud rate, gives each choice its
 * label, and builds the about box's version line. It also turns the port table into the list the
 * communication settings offer. IndexForBaud and BaudForIndex share one index order (19,200,
 * 38,400, 115,200), so a saved rate selects a button and reads back.
 */
#include "app/DialogContent.h"

#include "platform/PortTable.h"

#include <cstdio>

namespace FlashRateChoice {

int IndexForBaud(int baud)
{
    // A rate not listed falls to index 0, so a saved 57,600 reads back as 19,200 through
    // BaudForIndex.
    if (baud == 38400)
        return 1;
    if (baud == 115200)
        return 2;
    return 0;
}

int BaudForIndex(int index)
{
    static const int rates[kCount] = {19200, 38400, 115200};
    // An index outside 0..2, such as -1 or 3, gives 0, which no choice uses.
    return index >= 0 && index < kCount ? rates[index] : 0;
}

const char* Label(int index)
{
    static const char* const labels[kCount] = {"19,200 Bd ", "38,400 Bd", "115,200 Bd"};
    return index >= 0 && index < kCount ? labels[index] : "";
}

const char* const kExplanation =
    "Highest rate each radio and cable can take:\n\n"
    "DM-400, direct cable TC-10, flash adapter FA-2: 115200.\n"
    "DM-400, box cable TC-12, flash adapter FA-2: 38400.\n"
    "DM-700, programming cable TC-30: 38400.\n\n"
    "When unsure, 19,200 Bd suits every radio.";

} // namespace FlashRateChoice

std::string AboutVersionText() { return "Version: " TESSARIN_VERSION_TEXT ", " TESSARIN_RELEASE_DATE; }

std::vector<PortChoice> PortChoices(const std::vector<PortEntry>& entries)
{
    std::vector<PortChoice> choices;
    for (const PortEntry& entry : entries) {
        // Entries whose device is absent are skipped, so a choice's index can differ from its
        // table position.
        if (!entry.present)
            continue;
        char label[16];
        // Number 3 gives "COM3"; 16 bytes hold any unsigned number with its prefix.
        std::snprintf(label, sizeof label, "COM%u", entry.number);
        std::string device = entry.path;
        if (!entry.name.empty())
            device += "  (" + entry.name + ")";
        choices.push_back(PortChoice{static_cast<int>(entry.number), label, device});
    }
    return choices;
}

std::vector<PortChoice> AvailablePortChoices() { return PortChoices(ListAvailablePorts()); }

int PortChoiceIndex(const std::vector<PortChoice>& choices, int port)
{
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].number == port)
            return static_cast<int>(i);
    }
    return -1;
}
