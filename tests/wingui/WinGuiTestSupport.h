#pragma once

#include "LinuxBuild.h"
#include "wingui/WinApi.h"

#include "tests/support/ScratchDirectory.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Acts on the dialog boxes and message boxes of this thread as they come up: every 10 ms (a
// timer, so it runs inside their own modal loops too) it looks for a visible, enabled dialog
// window and hands it to the next step; a step returns true when it has dealt with that
// window (the next step then waits for the next window). Arrange the steps before the press
// that opens the first window.
class CModalAnswerer {
public:
    using Step = std::function<bool(HWND)>;
    CModalAnswerer() = default;
    ~CModalAnswerer();
    CModalAnswerer(const CModalAnswerer&) = delete;
    CModalAnswerer& operator=(const CModalAnswerer&) = delete;

    void Then(Step step) { m_steps.push_back(std::move(step)); }
    void Start();
    bool Done() const { return m_next >= m_steps.size(); }
    std::size_t StepsTaken() const { return m_next; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Poll();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    UINT_PTR m_timer = 0;
    HWND m_lastHandled = nullptr;
};

// Lets this thread's messages run until `done` says so or `limit` has passed (real time; the
// loop sleeps until a message arrives). True when `done` was reached.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A scratch folder that is the current directory for the test's life (the previous one is put
// back before the folder goes), holding the packed demo kit when asked.
class CScratchCurrentDirectory {
public:
    explicit CScratchCurrentDirectory(const std::string& name);
    ~CScratchCurrentDirectory();
    CScratchCurrentDirectory(const CScratchCurrentDirectory&) = delete;
    CScratchCurrentDirectory& operator=(const CScratchCurrentDirectory&) = delete;
    const std::filesystem::path& Path() const { return m_scratch.Path(); }
    // Copies the packed demo kit of the Linux build (DemoKitFolder) in.
    void CopyDemoKit();

private:
    std::filesystem::path m_previous;
    CScratchDirectory m_scratch;
};


std::string WindowText(HWND window);
std::string ClassName(HWND window);
// The text of a message box: its longest static text.
std::string MessageBoxText(HWND box);
// Clicks (BM_CLICK) the visible button of `dialog` whose text, without "&", is `label`.
bool PressButton(HWND dialog, const std::string& label);
