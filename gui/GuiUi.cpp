/*
 * Carries the worker's user interface requests onto the Qt GUI thread. ShowMessageBox maps the
 * classic MB_ style bits onto a QMessageBox. Each CGuiUi method runs its work on the GUI thread,
 * blocking the caller until that work has run, and reaches the main frame only while the frame
 * exists and m_closing is not set. m_shown records every message box and flash rate answer,
 * including boxes that could not be shown.
 */
#include "gui/GuiUi.h"

#include "gui/Dialogs.h"
#include "gui/MainFrame.h"
#include "gui/UpgradeForm.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QThread>

#include <algorithm>

namespace {

// A text broken into lines by hand keeps its lines: the label is made as wide as its widest
// line (up to a limit), so the box does not wrap them again into ragged ones.
void KeepHandBrokenLines(QMessageBox& box)
{
    // A label wider than 900 pixels is capped there, so a very long line still wraps.
    constexpr int kWidestLabel = 900;
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    // The label is found under Qt's internal object name. If Qt has no such label, or the text has
    // no newline, the box is left alone.
    if (label == nullptr || !box.text().contains('\n'))
        return;
    int widest = 0;
    for (const QString& line : box.text().split('\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    // Example: lines measuring 300 and 520 pixels with an average character width of 7 give a
    // minimum width of 527. A 1000-pixel line gives 900.
    label->setMinimumWidth(std::min(widest + label->fontMetrics().averageCharWidth(), kWidestLabel));
}

} // namespace

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption, unsigned style)
{
    QMessageBox box(parent);
    box.setObjectName("MessageBox");
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    KeepHandBrokenLines(box);
    // The high nibble selects the icon and the low nibble the buttons. An icon value that matches
    // no case shows no icon.
    switch (style & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Any button style other than MB_OKCANCEL gets a lone OK button.
    if ((style & 0x0F) == MB_OKCANCEL) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        // With OK as the escape button, pressing Escape on a one-button box returns IDOK.
        box.setEscapeButton(QMessageBox::Ok);
    }
    // Any result other than Ok, including Cancel or Escape on an OK/Cancel box, becomes IDCANCEL.
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

void CGuiUi::OnGuiThread(const std::function<void()>& call)
{
    // A blocking queued call made from the GUI thread itself would wait on its own event loop
    // forever, so here the call runs directly. From any other thread the caller waits until the
    // call has run, which keeps the locals captured by reference valid.
    if (QThread::currentThread() == qApp->thread())
        call();
    else
        QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
}

void CGuiUi::OnFrame(const std::function<void(CMainFrame&)>& call)
{
    // m_closing is checked before crossing threads, and m_frame is checked on the GUI thread,
    // where it may already be null.
    if (m_closing)
        return;
    OnGuiThread([&] {
        if (m_frame)
            call(*m_frame);
    });
}

int CGuiUi::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    int result = IDCANCEL;
    if (m_closing) {
        // Nothing can be shown any more (the loop has ended, or a stop signal came).
        return m_shown.RecordUnshown("tessarin-gui", caption, text, style);
    }
    OnGuiThread([&] { result = ShowMessageBox(m_frame, text, caption, style); });
    m_shown.RecordBox(caption, text, style, result);
    return result;
}

intptr_t CGuiUi::SendMainFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    // When closing, or when there is no frame, the result stays 0.
    OnFrame([&](CMainFrame& frame) { result = frame.OnFrameMessage(message, wParam, lParam); });
    return result;
}

void CGuiUi::Quit(int exitCode)
{
    // Like a posted quit message: the event loop ends once the current work has returned.
    QMetaObject::invokeMethod(qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void CGuiUi::SetProgressText(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.SetProgressText(QString::fromStdString(text)); });
}

void CGuiUi::ShowRadio(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowRadio(QString::fromStdString(text)); });
}

void CGuiUi::ShowProgress(const ProgressReport& report)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowProgress(report); });
}

void CGuiUi::ShowActivity(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowActivity(QString::fromStdString(text)); });
}

void CGuiUi::ShowPressEnd(const std::string& text)
{
    // Empty text leaves the current activity text in place.
    if (!text.empty())
        ShowActivity(text);
}

void CGuiUi::ShowFormTexts(const std::string& title, const std::string& description)
{
    OnFrame([&](CMainFrame& frame) {
        // Form() is null until the start view has been swapped for the upgrade form, and then the
        // texts are dropped.
        if (frame.Form()) {
            frame.Form()->SetTitleText(QString::fromStdString(title));
            frame.Form()->SetDescriptionText(QString::fromStdString(description));
        }
    });
}

int CGuiUi::AskFlashRate(int initialBaud)
{
    int rate = 0;
    if (m_closing)
        return rate;
    OnGuiThread([&] {
        FlashDialog dialog(initialBaud, m_frame);
        // The dialog has only OK, so rejecting it by Escape or by closing the window leaves rate
        // at 0.
        if (dialog.exec() == QDialog::Accepted)
            rate = dialog.SelectedBaud();
    });
    // 0 is recorded as "closed"; any other rate is recorded as its baud number.
    m_shown.Record("Configuration", "Flash Rate", rate == 0 ? "closed" : std::to_string(rate));
    return rate;
}
