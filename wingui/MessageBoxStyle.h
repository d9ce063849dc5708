#pragma once

#include "wingui/WinApi.h"

#include <string>

// The system message box for a workflow message: caption, text, icon and buttons as the
// workflow's `style` says (its values are the system's), owned by `owner` (modal to it).
// Returns IDOK or IDCANCEL (a box with OK alone answers IDOK however it is closed).
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned style);

// The system flags for `style`: its buttons and icon, nothing else of it.
UINT MessageBoxFlags(unsigned style);
