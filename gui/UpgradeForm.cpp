/*
 * Runs the workflow's Program press on a worker thread. OnProgram holds the main frame disabled
 * and starts the thread. The thread's finished signal, queued to the form, reaches
 * OnWorkerFinished, which deletes the thread, ends the status notices, releases the hold and emits
 * programFinished. WaitUntilIdle, also run by the destructor, keeps events moving until the worker
 * ends.
 */
#include "gui/UpgradeForm.h"

#include "errors/Error.h"
#include "app/FormWorkflow.h"
#include "gui/GuiUi.h"
#include "gui/MainFrame.h"
#include "gui/SXButton.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace {

// The messages the window's UI services record; none under other UI services (tests).
const CShownMessages* RecordedByTheWindow()
{
    const auto* ui = dynamic_cast<const CGuiUi*>(&Ui());
    return ui ? &ui->Recorded() : nullptr;
}

} // namespace

CUpgradeFormWindow::CUpgradeFormWindow(CTessarinDoc& doc, CMainFrame& frame)
    : m_doc(doc), m_frame(frame), m_workflow(std::make_unique<CFormWorkflow>(doc, RecordedByTheWindow()))
{
    connect(this, &CUpgradeFormView::programPressed, this, &CUpgradeFormWindow::OnProgram);
}

CUpgradeFormWindow::~CUpgradeFormWindow() { WaitUntilIdle(); }

void CUpgradeFormWindow::OnInitialUpdate()
{
    m_workflow->OnInitialUpdate();
    SetTitleText(QString::fromStdString(m_workflow->TitleText()));
    SetDescriptionText(QString::fromStdString(m_workflow->DescriptionText()));
}

void CUpgradeFormWindow::OnProgram()
{
    // A press while a worker exists is ignored, so only one hold is taken for each run.
    if (m_worker)
        return;
    m_frame.HoldDisabled(true);
    m_worker = QThread::create([this] {
        // The workflow shows every outcome itself; an error that still escapes it is shown
        // rather than lost.
        try {
            m_workflow->OnProgram();
        } catch (const CError& error) {
            Ui().MessageBox(error.GetText(), "Error", MB_OK | MB_ICONSTOP);
        } catch (const std::exception& error) {
            Ui().MessageBox(error.what(), "Error", MB_OK | MB_ICONSTOP);
        }
    });
    m_worker->setObjectName("UpgradeWorker");
    connect(m_worker, &QThread::finished, this, &CUpgradeFormWindow::OnWorkerFinished, Qt::QueuedConnection);
    m_worker->start();
}

void CUpgradeFormWindow::OnWorkerFinished()
{
    // Reached both from the queued finished signal and from WaitUntilIdle; the later call finds no
    // worker and returns, so the hold is released once.
    if (!m_worker)
        return;
    // Waits for the thread to end completely before deleting it.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_frame.EndStatusNotices();
    m_frame.HoldDisabled(false);
    ProgramButton()->setFocus();
    emit programFinished();
}

void CUpgradeFormWindow::WaitUntilIdle()
{
    // Keeps the event loop going while the worker runs, so work it posts to the GUI thread is
    // still handled.
    while (m_worker && !m_worker->wait(10))
        QCoreApplication::processEvents();
    OnWorkerFinished();
}
