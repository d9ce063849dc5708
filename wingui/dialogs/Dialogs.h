#pragma once
#include <windows.h>

#include "app/DialogContent.h"

#include <string>
#include <vector>

// The window's modal dialog boxes. Each runs on the window's thread, owned by `owner`, and
// returns when the technician closes it.

// "Communication Settings": true on OK, with the chosen port number (the N of COMN) in `port`;
// false, with `port` unchanged, when the dialog was cancelled.
bool RunCommDialog(HWND owner, int& port);
// The same with the ports to offer given (this machine's port table above).
bool RunCommDialog(HWND owner, int& port, const std::vector<PortChoice>& choices);

// "ORX Setting": true on OK, with 1 (the box echoes) or 0 in `echoType`; false, unchanged,
// when cancelled.
bool RunOrxDialog(HWND owner, int& echoType);

// The about box, showing `productTitle` ("Radio Flashix" or "Radio Refurbix").
void RunAboutBox(HWND owner, const std::string& productTitle);

// "Configuration", the flash rate question: the chosen rate in baud (19200, 38400 or
// 115200), or 0 when the dialog was closed without a choice (Escape, the window menu).
int RunFlashDialog(HWND owner, int initialBaud);
