#pragma once
#include <windows.h>

#include <functional>
#include <string>

// Drives a modal dialog box through its own controls: an invisible owner window that, when the
// box it owns first waits for input, runs a script on it. The script reads the box, clicks and
// selects, then ends it (Press, PressEscape, CloseFromWindowMenu). A box the script leaves open
// is closed after a few seconds, with a test failure.
class CDialogDriver {
public:
    using Script = std::function<void(HWND dialog)>;
    explicit CDialogDriver(Script script);
    ~CDialogDriver();
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    HWND Owner() const { return m_owner; }
    // True once the script has run on a box.
    bool Ran() const { return m_ran; }

private:
    static LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Script m_script;
    HWND m_owner = nullptr;
    HWND m_dialog = nullptr;
    bool m_ran = false;
};

// A window's text, as UTF-8.
std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int controlId);
// Clicks a button of the box (push, radio or check button) the way the mouse does.
void Click(HWND dialog, int controlId);
// Presses a push button; the box handles it when the script returns.
void Press(HWND dialog, int controlId);
void PressEscape(HWND dialog);
void CloseFromWindowMenu(HWND dialog);
bool IsChecked(HWND dialog, int controlId);
// The box's client area in dialog units.
SIZE ClientSizeInDialogUnits(HWND dialog);
// The texts of the box's static controls without an id of their own (the labels).
std::string Labels(HWND dialog);
