#include "wingui/dialogs/Dialogs.h"

// Placeholders until the dialog templates are in: every dialog is closed without a choice.
bool RunCommDialog(HWND, int&) { return false; }
bool RunOrxDialog(HWND, int&) { return false; }
void RunAboutBox(HWND, const std::string&) {}
int RunFlashDialog(HWND, int) { return 0; }
