#pragma once

#include <string>
#include <vector>

struct PortEntry;

// What the dialog boxes show and how their choices map to settings: the same in every window.

// The flash rate question ("Configuration"): three rates, index 0 to 2.
namespace FlashRateChoice {

constexpr int kCount = 3;

// 38,400 → 1, 115,200 → 2, anything else (57,600 too) → 0: 19,200 Bd, which every radio takes.
int IndexForBaud(int baud);
// 0 → 19,200, 1 → 38,400, 2 → 115,200; 0 for any other index (no choice).
int BaudForIndex(int index);
// The radio button's text: "19,200 Bd ", "38,400 Bd", "115,200 Bd"; empty for other indexes.
const char* Label(int index);
// The highest rate each radio and cable can take, shown beside the choice.
extern const char* const kExplanation;

} // namespace FlashRateChoice

// "Version: " with the program's version and its release date (the about box).
std::string AboutVersionText();

// One line of the communication settings' port list.
struct PortChoice {
    int number = 0;      // N of COMN
    std::string label;   // "COM3"
    std::string device;  // the device behind it: its path, then its stable name in brackets
};

// The ports offered: those of the port table whose device is there now, in table order.
std::vector<PortChoice> PortChoices(const std::vector<PortEntry>& entries);
// The same for this machine's port table.
std::vector<PortChoice> AvailablePortChoices();
// The index of `port` among `choices`, or -1 when it is not offered (nothing is selected then).
int PortChoiceIndex(const std::vector<PortChoice>& choices, int port);
