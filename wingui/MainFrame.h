#pragma once

#include "app/StatusNotice.h"
#include "wingui/ProgressWnd.h"
#include "wingui/WinApi.h"

#include <chrono>
#include <memory>
#include <string>

class CTessarinDoc;
class CTessarinView;
class CUpgradeFormView;

// The main window: 560 x 450, menu, toolbar, status bar (message pane, port pane, and the
// engine's stage while it runs), the start view and then the upgrade form, and the services
// the workflow reaches through the main frame's messages (progress window, status notices).
class CMainFrame {
public:
    CMainFrame(HINSTANCE instance, CTessarinDoc& doc, int productLine);
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the window with its bars and the start view; false when it cannot.
    bool Create();
    HWND Handle() const { return m_hwnd; }
    HWND StatusBar() const { return m_statusBar; }
    HWND Toolbar() const { return m_toolbar; }
    HACCEL Accelerators() const { return m_accelerators; }

    // The messages the workflow and the engine send (see UiServices.h); window thread only.
    intptr_t OnFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    void SetProgressText(const std::string& text);
    // Status pane 1: "COM%d", or "COM?" when the saved port is not known.
    void ShowPort(int number);
    // What the workflow does (the radio read, how a press ended), in the message pane while
    // no notice is up.
    void ShowActivity(const std::string& text);
    // The engine's stage and time left, in the stage pane (hidden when the run's reports end).
    void ShowProgress(const ProgressReport& report);
    // The text of status pane `pane`.
    std::string PaneText(int pane) const;

    // Disables the menus, the toolbar and the view while some work holds them (the progress
    // window, an upgrade running); counted, so each hold is released on its own.
    void HoldDisabled(bool hold);
    bool IsHeldDisabled() const { return m_holds > 0; }
    // A press has ended: its status notices end with it.
    void EndStatusNotices();

    // Replaces the start view with the upgrade form (once) and starts the form.
    void SwitchView();
    CUpgradeFormView* Form() const { return m_form.get(); }
    CTessarinView* StartView() const { return m_startView.get(); }
    CProgressWnd& Progress() { return m_progress; }
    int ProductLine() const { return m_productLine; }

    void OnCommand(int id);
    // The program's frame ends the message loop when it goes (a test's frame does not).
    void SetQuitOnDestroy(bool quit) { m_quitOnDestroy = quit; }

    static constexpr const char* kProductName = "Tessarin";
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 450;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateBars();
    void Layout();
    void SetPanes();
    void ShowNotice();
    void ShowStage();
    void ApplyHolds();
    void OnCommSetting();
    void OnOrxSetting();
    void OnAbout();
    void OnNew();
    void OnOpen();
    void SaveSettings();
    void ToggleBar(HWND bar, int command);
    void OnProgressOpen(uintptr_t upper, intptr_t percentMode);
    void OnProgressStep();
    void OnProgressClose();

    HINSTANCE m_instance;
    CTessarinDoc& m_doc;
    int m_productLine;
    HWND m_hwnd = nullptr;
    HWND m_toolbar = nullptr;
    HWND m_statusBar = nullptr;
    HACCEL m_accelerators = nullptr;
    HIMAGELIST m_toolbarImages = nullptr;
    std::unique_ptr<CTessarinView> m_startView;
    std::unique_ptr<CUpgradeFormView> m_form;
    CProgressWnd m_progress;
    CStatusNotice m_notice;
    ProgressReport m_report;
    std::chrono::steady_clock::time_point m_reportTime;
    bool m_stageShown = false;
    int m_holds = 0;
    bool m_quitOnDestroy = false;
};
