#pragma once

#include "app/StatusNotice.h"
#include "platform/UiServices.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>

class CProgressWnd;
class CTessarinDoc;
class CUpgradeFormWindow;
class QAction;
class QLabel;
class QTimer;
class QToolBar;

// The main window: menus, toolbar, status bar (message pane and port pane), the start view
// and then the upgrade form, and the services the workflow reaches through the main frame's
// messages (progress window, status notices).
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CTessarinDoc& doc, int productLine);
    ~CMainFrame() override;

    // The messages the workflow and the engine send (see UiServices.h); GUI thread only.
    intptr_t OnFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    void SetProgressText(const QString& text);
    // Status pane 1: "COM%d", or "COM?" when the saved port is not known.
    void ShowPort(int number);
    // The radio on the line, in the message pane while no notice is up.
    void ShowRadio(const QString& text);
    // The engine's stage and time left, in the stage pane (emptied when the run's reports end);
    // the time left runs down there between two reports.
    void ShowProgress(const ProgressReport& report);
    // What the workflow does, in the message pane while no notice is up.
    void ShowActivity(const QString& text);

    // Disables the menus, the toolbar and the view while some work holds it (the progress
    // window, an upgrade running); counted, so each hold is released on its own.
    void HoldDisabled(bool hold);
    // A press has ended: its status notices end with it (a "Verifying Checksum" shown after a
    // failed start does not stay behind).
    void EndStatusNotices();
    bool IsHeldDisabled() const { return m_holds > 0; }

    void SwitchView();
    CUpgradeFormWindow* Form() const { return m_form; }
    CProgressWnd& Progress() { return *m_progress; }
    QLabel* MessagePane() const { return m_messagePane; }
    QLabel* PortPane() const { return m_portPane; }
    QLabel* StagePane() const { return m_stagePane; }
    QAction* Action(const QString& name) const;
    int ProductLine() const { return m_productLine; }

    void OnAbout();
    void OnCommSetting();
    void OnOrxSetting();
    void OnNew();
    void OnOpen();
    // Writes the document's changed settings; says so when they cannot be written.
    void SaveSettings();

    static constexpr const char* kProductName = "Tessarin";
    static constexpr const char* kIdleMessage = "Ready";

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenusAndToolbar();
    void CreateStatusBar();
    void ApplyHolds();
    void OnProgressOpen(uintptr_t upper, intptr_t percentMode);
    void OnProgressStep();
    void OnProgressClose();
    void ShowStage();
    void ShowNotice();

    CTessarinDoc& m_doc;
    int m_productLine;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_messagePane = nullptr;
    QLabel* m_portPane = nullptr;
    QLabel* m_stagePane = nullptr;
    QTimer* m_stageTimer = nullptr;
    ProgressReport m_report;
    QElapsedTimer m_reportAge;
    // Pane 0's text and the notice up, shown by ShowNotice.
    CStatusNotice m_notice{kIdleMessage};
    CProgressWnd* m_progress = nullptr;
    CUpgradeFormWindow* m_form = nullptr;
    int m_holds = 0;
};
