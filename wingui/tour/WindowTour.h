#pragma once
#include "wingui/WinApi.h"

#include <filesystem>
#include <string>
#include <vector>

class CTessarinApp;

// Walks through the window's states on a timer of the window's thread: the start view, the
// upgrade form, the two settings dialogs and the about box (each opened by its menu command and
// closed by its own button), then a Program press answered the way a technician would (115,200
// Bd, OK), taking a picture of each state. Closes the main window at the end.
class CWindowTour {
public:
    CWindowTour(CTessarinApp& app, std::filesystem::path outDir);
    ~CWindowTour();
    void Start();
    int Pictures() const { return m_pictures; }
    int Failures() const { return m_failures; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    void Next();
    bool Waited(ULONGLONG milliseconds) const;
    void OpenByCommand(int command);
    void SnapDialog(const char* caption, const char* name, int button);
    void Upgrade();
    void Finish();
    void Snap(const std::string& name);
    void Fail(const std::string& what);

    CTessarinApp& m_app;
    std::filesystem::path m_outDir;
    UINT_PTR m_timer = 0;
    int m_state = 0;
    ULONGLONG m_stepStart = 0;
    ULONGLONG m_start = 0;
    HWND m_answered = nullptr;
    bool m_progressShot = false;
    bool m_busy = false;
    int m_pictures = 0;
    int m_failures = 0;
    int m_messages = 0;
};

// The modal box the window shows now (a dialog or a message box of this thread), or null.
HWND ModalBox();
// The texts of a box's static controls, joined by line breaks (a message box's text).
std::string StaticTexts(HWND box);
