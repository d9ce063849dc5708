/*
 * Builds the program's main window: menus, a toolbar, status bar panes, a progress popup, and a
 * start view that is later replaced by the upgrade form. Other threads reach the window through
 * OnFrameMessage, whose message codes lead to the view switch, opening, stepping and closing the
 * progress popup, and status notices. A hold counter turns off the menus, the toolbar, the central
 * widget and the window's own actions while any hold is active. The settings commands edit the
 * document and save it at once. Closing is allowed only when CFormWorkflow agrees.
 */
#include "gui/MainFrame.h"

#include "app/FormWorkflow.h"
#include "app/ProgressText.h"
#include "files/ProductLine.h"
#include "gui/Artwork.h"
#include "gui/Dialogs.h"
#include "gui/GuiUi.h"
#include "gui/ProgressWnd.h"
#include "gui/StartView.h"
#include "app/TessarinDoc.h"
#include "gui/UpgradeForm.h"
#include "platform/SettingsStore.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

CMainFrame::CMainFrame(CTessarinDoc& doc, int productLine) : m_doc(doc), m_productLine(productLine)
{
    setObjectName("MainFrame");
    setWindowTitle(kProductName);
    setWindowIcon(Artwork::ApplicationIcon());
    resize(560, 450);
    CreateMenusAndToolbar();
    CreateStatusBar();
    // The first callback adds or removes one disabling hold; the second signals the cancel event
    // through Ui().
    m_progress = new CProgressWnd(
        this, [this](bool hold) { HoldDisabled(hold); }, [] { Ui().SetCancelEvent(); });

    // The start view asks for the switch through OnFrameMessage. Only the message code matters
    // there, because that case ignores wParam.
    auto* view = new CTessarinView(productLine, [this] { OnFrameMessage(WM_SWITCH_VIEW, 4, 0); });
    setCentralWidget(view);
    view->OnInitialUpdate();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateMenusAndToolbar()
{
    // Each command: its menu text and its prompt (status bar text, then tool tip).
    auto command = [this](const QString& name, const QString& text, const QString& statusTip, const QString& toolTip) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setStatusTip(statusTip);
        action->setToolTip(toolTip);
        return action;
    };
    QAction* comm = command("CommSetting", "Comm Setting", "Select Communication port", "Comm Setting");
    QAction* orx = command("OrxSetting", "ORX Setting", "Determine whether the ORX echos transmission", "Echo Setting");
    QAction* exit = command("Exit", "E&xit", "Quit the application; prompts to save documents", "Exit");
    QAction* about = command("About", "&About", "Display program information, version number and copyright", "About");
    QAction* optionList = command("OptionList", "&Option List", "Show the list of options", "Option List");
    comm->setIcon(QIcon(Artwork::ToolbarPicture(Artwork::ToolbarImage::CommSetting)));
    orx->setIcon(QIcon(Artwork::ToolbarPicture(Artwork::ToolbarImage::OrxSetting)));
    about->setIcon(QIcon(Artwork::ToolbarPicture(Artwork::ToolbarImage::About)));
    // No command handles the option list: it stays disabled.
    optionList->setEnabled(false);
    connect(comm, &QAction::triggered, this, &CMainFrame::OnCommSetting);
    connect(orx, &QAction::triggered, this, &CMainFrame::OnOrxSetting);
    // Exit goes through close(), so it meets the same refusal in closeEvent as the window's close
    // button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(about, &QAction::triggered, this, &CMainFrame::OnAbout);

    m_toolbar = new QToolBar("Toolbar", this);
    m_toolbar->setObjectName("Toolbar");
    m_toolbar->setIconSize(QSize(16, 15));
    m_toolbar->addAction(comm);
    m_toolbar->addAction(orx);
    m_toolbar->addSeparator();
    m_toolbar->addAction(about);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // The toolbar's own toggle action is already checkable and follows the toolbar's visibility.
    QAction* showToolbar = m_toolbar->toggleViewAction();
    showToolbar->setObjectName("ShowToolbar");
    showToolbar->setText("&Toolbar");
    showToolbar->setStatusTip("Show or hide the toolbar");
    QAction* showStatusBar = command("ShowStatusBar", "&Status Bar", "Show or hide the status bar", "Toggle StatusBar");
    showStatusBar->setCheckable(true);
    showStatusBar->setChecked(true);
    connect(showStatusBar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu* config = menuBar()->addMenu("&Config");
    config->addAction(comm);
    config->addAction(orx);
    config->addSeparator();
    config->addAction(exit);
    QMenu* view = menuBar()->addMenu("&View");
    view->addAction(showToolbar);
    view->addAction(showStatusBar);
    view->addAction(optionList);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(about);

    // New and Open start the form afresh; the other editing keys of the classic frame have no
    // command here and do nothing.
    QAction* newDocument = command("New", "&New", "", "");
    newDocument->setShortcut(QKeySequence("Ctrl+N"));
    connect(newDocument, &QAction::triggered, this, &CMainFrame::OnNew);
    QAction* open = command("Open", "&Open...", "", "");
    open->setShortcut(QKeySequence("Ctrl+O"));
    connect(open, &QAction::triggered, this, &CMainFrame::OnOpen);
    addAction(newDocument);
    addAction(open);
}

void CMainFrame::CreateStatusBar()
{
    m_messagePane = new QLabel(kIdleMessage);
    m_messagePane->setObjectName("MessagePane");
    m_portPane = new QLabel;
    m_portPane->setObjectName("PortPane");
    m_portPane->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_portPane->setAlignment(Qt::AlignCenter);
    // The width measured from "COM" plus two spaces, plus 16 pixels, gives the pane a floor even
    // while it is empty.
    m_portPane->setMinimumWidth(QFontMetrics(m_portPane->font()).horizontalAdvance("COM  ") + 16);
    m_stagePane = new QLabel;
    m_stagePane->setObjectName("StagePane");
    // Hidden until ShowProgress gets a report that has not finished.
    m_stagePane->hide();
    statusBar()->addWidget(m_messagePane, 1);
    statusBar()->addPermanentWidget(m_stagePane);
    statusBar()->addPermanentWidget(m_portPane);
    m_stageTimer = new QTimer(this);
    // Ticking every second redraws the stage text, so the elapsed time keeps moving between
    // reports.
    m_stageTimer->setInterval(1000);
    connect(m_stageTimer, &QTimer::timeout, this, [this] { ShowStage(); });
}

QAction* CMainFrame::Action(const QString& name) const { return findChild<QAction*>(name); }

void CMainFrame::ShowPort(int number)
{
    // An unknown port (the settings file cannot be read) is shown as such, never as a number.
    m_portPane->setText(number > 0 ? QString::asprintf("COM%d", number) : QString("COM?"));
}

void CMainFrame::SaveSettings()
{
    // When saving fails, the new setting stays in the document and only a warning with the store's
    // last error is shown.
    if (!m_doc.SaveSettings())
        ShowMessageBox(this, CTessarinDoc::UnsavedSettingNotice(Settings().LastError()), CTessarinDoc::kSettingsCaption,
                       MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::ShowRadio(const QString& text) { ShowActivity("Radio: " + text); }

void CMainFrame::ShowActivity(const QString& text)
{
    m_notice.SetText(text.toStdString());
    ShowNotice();
}

void CMainFrame::ShowNotice()
{
    m_messagePane->setText(QString::fromStdString(m_notice.Text()));
    // repaint() draws at once instead of waiting for the event loop, so the text appears even
    // while the GUI thread is busy.
    m_messagePane->repaint();
}

void CMainFrame::ShowProgress(const ProgressReport& report)
{
    m_report = report;
    // The age clock restarts with every report, and ShowStage measures seconds from it.
    m_reportAge.start();
    // A finished report stops the timer and hides the pane until an unfinished one arrives.
    if (report.Finished()) {
        m_stageTimer->stop();
        m_stagePane->clear();
        m_stagePane->hide();
        return;
    }
    ShowStage();
    m_stagePane->show();
    if (!m_stageTimer->isActive())
        m_stageTimer->start();
}

void CMainFrame::ShowStage()
{
    // Example: 2500 ms elapsed gives 2.5 seconds; before any report, the time is 0.
    const double since = m_reportAge.isValid() ? m_reportAge.elapsed() / 1000.0 : 0;
    m_stagePane->setText(QString::fromStdString(ProgressReportText(m_report, since)));
    m_stagePane->repaint();
}

intptr_t CMainFrame::OnFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SWITCH_VIEW:
        SwitchView();
        break;
    case WM_PROGRESS_OPEN:
        OnProgressOpen(wParam, lParam);
        break;
    case WM_PROGRESS_STEP:
        OnProgressStep();
        break;
    case WM_PROGRESS_CLOSE:
        OnProgressClose();
        break;
    case WM_STATUS_NOTICE:
        // wParam carries the notice code, narrowed to int.
        m_notice.Notice(static_cast<int>(wParam));
        ShowNotice();
        break;
    default:
        break;
    }
    // Every message returns 0, whether handled or not.
    return 0;
}

void CMainFrame::OnProgressOpen(uintptr_t upper, intptr_t percentMode)
{
    // A second open never creates a second popup; with percentMode 1 it only adds Cancel to the
    // popup already shown.
    if (m_progress->IsCreated()) {
        // The patch entries open their cancellable window inside the run's own: their Cancel
        // is offered there.
        if (percentMode == 1)
            m_progress->ShowCancel();
        return;
    }
    const bool percent = percentMode == 1;
    m_progress->CreatePopup(percent ? "Progress Percentage" : "Please Wait", true, percent);
    m_progress->ArrangeControls(2, 250);
    m_progress->BeginModal(CProgressWnd::kCaptionTitle, false);
    // The bar runs from 0 to upper in steps of 1, with upper narrowed to int.
    m_progress->SetBarRange(0, static_cast<int>(upper), 1);
    m_progress->ShowMessage();
}

void CMainFrame::OnProgressStep()
{
    // The Cancel button signals the cancel event itself when pressed: the window is gone
    // by the next step.
    if (m_progress->IsCreated())
        m_progress->StepBar();
}

void CMainFrame::OnProgressClose()
{
    // Closing when no popup exists does nothing, so extra close messages do no harm.
    if (!m_progress->IsCreated())
        return;
    m_progress->ResetPopup();
    m_progress->HidePopup();
    m_progress->Destroy();
}

void CMainFrame::SetProgressText(const QString& text) { m_progress->SetMessage(text); }

void CMainFrame::EndStatusNotices()
{
    m_notice.EndAll();
    ShowNotice();
}

void CMainFrame::HoldDisabled(bool hold)
{
    m_holds += hold ? 1 : -1;
    // Clamping means extra releases cannot pile up: hold, release, release leaves 0, and the next
    // hold disables again.
    if (m_holds < 0)
        m_holds = 0;
    ApplyHolds();
}

void CMainFrame::ApplyHolds()
{
    const bool enabled = m_holds == 0;
    menuBar()->setEnabled(enabled);
    m_toolbar->setEnabled(enabled);
    // The central widget is the start view before the switch and the form after it.
    if (centralWidget())
        centralWidget()->setEnabled(enabled);
    for (QAction* action : actions())
        action->setEnabled(enabled);
}

void CMainFrame::SwitchView()
{
    // The switch happens once; later requests do nothing.
    if (m_form)
        return;
    m_form = new CUpgradeFormWindow(m_doc, *this);
    // The start view asked for this from its own timer: it goes once that has returned.
    QWidget* startView = takeCentralWidget();
    setCentralWidget(m_form);
    if (startView) {
        startView->hide();
        startView->deleteLater();
    }
    // Reapplying the holds makes a form created during a hold start out disabled.
    ApplyHolds();
    m_form->show();
    m_form->OnInitialUpdate();
}

void CMainFrame::OnAbout()
{
    // A product line outside the table uses the unmatched row.
    const int row = m_productLine >= 0 && m_productLine < kProductLineCount ? m_productLine : kUnmatchedProductLine;
    CAboutDlg about(ProductLineTitleText(ProductLineTable[row].secondTitleString), this);
    about.exec();
}

void CMainFrame::OnCommSetting()
{
    CCommDialog dialog(m_doc.PortNumber(), this);
    // Cancel leaves the document unchanged and saves nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_doc.SetPortNumber(dialog.PortNumber());
    SaveSettings();
    // The pane shows the number the document now holds, not the raw value from the dialog.
    ShowPort(m_doc.PortNumber());
}

void CMainFrame::OnOrxSetting()
{
    COrxDialog dialog(m_doc.EchoType(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_doc.SetEchoType(dialog.EchoType());
    SaveSettings();
}

void CMainFrame::OnNew()
{
    // During a hold these shortcut commands are ignored.
    if (IsHeldDisabled())
        return;
    // Settings are reloaded from the store and the port pane is refreshed; an existing form starts
    // again from its initial state.
    m_doc.LoadSettings();
    ShowPort(m_doc.PortNumber());
    if (m_form)
        m_form->OnInitialUpdate();
}

void CMainFrame::OnOpen()
{
    if (IsHeldDisabled())
        return;
    // Nothing is read from the file: choosing one starts the form afresh, as New does.
    if (!QFileDialog::getOpenFileName(this, "Open", QString(), "All Files (*)").isEmpty())
        OnNew();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Passes whether the form has a run in progress and whether a disabling hold is active; a
    // refusal keeps the window open.
    if (!CFormWorkflow::MayCloseWindow(m_form && m_form->IsRunning(), IsHeldDisabled())) {
        event->ignore();
        return;
    }
    event->accept();
}
