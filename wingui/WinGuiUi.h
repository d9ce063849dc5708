#pragma once

#include "app/ShownMessages.h"
#include "wingui/WinApi.h"

#include <atomic>
#include <functional>

class CMainFrame;

// The UI services of the native window. The workflow calls them from the worker that runs an
// upgrade: each call is then carried to the window's thread by a message posted to the main
// frame, and the worker waits for the answer (the message box's button, the chosen flash rate)
// while the window goes on drawing. Calls made on the window's thread run at once.
class CWinGuiUi : public CUiServices {
public:
    CWinGuiUi();

    void SetMainFrame(CMainFrame* frame) { m_frame = frame; }
    // Once the window is going, nothing can be shown: questions are answered Cancel and the
    // texts go to standard error.
    void SetClosing() { m_closing = true; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    intptr_t SendMainFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void Quit(int exitCode) override;
    void SetProgressText(const std::string& text) override;
    void ShowRadio(const std::string& text) override;
    void ShowPressEnd(const std::string& text) override;
    void ShowFormTexts(const std::string& title, const std::string& description) override;
    void ShowProgress(const ProgressReport& report) override;
    void ShowActivity(const std::string& text) override;
    int AskFlashRate(int initialBaud) override;

    // Every message box and flash rate question shown, with its answer.
    const CShownMessages& Recorded() const { return m_shown; }

    // Runs `call` on the window's thread and waits for it.
    void OnWindowThread(const std::function<void()>& call);
    // The frame's side: runs a call carried by the message kCarriedCall (its lParam).
    static void RunCarriedCall(LPARAM carried);
    static constexpr UINT kCarriedCall = WM_APP + 0x101;  // above the main frame's own messages

private:
    // Runs `call` on the main frame on the window's thread; nothing once closing.
    void OnFrame(const std::function<void(CMainFrame&)>& call);

    DWORD m_windowThread;
    CMainFrame* m_frame = nullptr;
    std::atomic<bool> m_closing{false};
    CShownMessages m_shown;
};
