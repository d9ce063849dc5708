#pragma once

#include "wingui/SXButton.h"
#include "wingui/WinApi.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class CFormWorkflow;
class CMainFrame;
class CTessarinDoc;

// The upgrade form (dialog template 222) in the main window: the kit's title and description,
// the Program button and the caution, painted on the button-shadow colour. A Program press runs
// the workflow on a worker thread while the main window's commands are held disabled; the
// workflow's prompts come back to the window's thread through the UI services.
class CUpgradeFormView {
public:
    CUpgradeFormView(HINSTANCE instance, CMainFrame& frame, CTessarinDoc& doc);
    ~CUpgradeFormView();
    CUpgradeFormView(const CUpgradeFormView&) = delete;
    CUpgradeFormView& operator=(const CUpgradeFormView&) = delete;

    bool Create();
    HWND Handle() const { return m_hwnd; }
    HWND ProgramButton() const { return m_program.Handle(); }
    const CSXButton& Program() const { return m_program; }

    // The form's start: reads the kit and shows its title and description.
    void OnInitialUpdate();
    // Starts the upgrade on the worker; does nothing while one runs.
    void OnProgram();
    bool IsRunning() const { return m_worker.joinable(); }
    // Lets a running upgrade end, answering its calls to the window meanwhile.
    void WaitUntilIdle();
    void SetTexts(const std::string& title, const std::string& description);
    void Enable(bool enabled);
    // Runs on the window's thread each time a press has ended (tests wait for it).
    void SetPressEndedHook(std::function<void()> hook) { m_pressEnded = std::move(hook); }

    // The text colours of the form's static controls.
    static constexpr COLORREF kFrameText = RGB(255, 255, 255);
    static constexpr COLORREF kKitText = RGB(255, 255, 0);
    static constexpr COLORREF kCautionText = RGB(200, 0, 0);
    // The message the worker posts to the form when the press has ended.
    static constexpr UINT kPressEnded = WM_APP + 0x102;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPressEnded();

    HINSTANCE m_instance;
    CMainFrame& m_frame;
    std::unique_ptr<CFormWorkflow> m_workflow;
    HWND m_hwnd = nullptr;
    CSXButton m_program;
    std::thread m_worker;
    std::function<void()> m_pressEnded;
};
