/*
 * Helpers for the GUI tests. A timer-driven answerer acts on modal windows while the code under
 * test blocks in them. One function writes an enciphered config file. Two more read a message
 * box's text and press a button found by its label.
 */
#include "GuiTestSupport.h"

#include "files/DataFile.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <fstream>

void CModalAnswerer::Start()
{
    // The timer keeps calling Poll every 10 ms until Poll finds every step done and stops it.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(10);
}

// Poll ignores three cases: no modal window, the window it handled last (which may still be
// closing), and a window that is not yet visible. A step that returns false is tried again on the
// next tick, on whatever window is active then.
void CModalAnswerer::Poll()
{
    if (Done()) {
        m_timer.stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_lastHandled.data() || !modal->isVisible())
        return;
    if (m_steps[m_next](modal)) {
        m_lastHandled = modal;
        ++m_next;
    }
}

void WriteConfigFile(const std::filesystem::path& directory, const std::string& productLine,
                     const std::string& title, const std::string& description)
{
    // The fields are joined with CRLF, and then the text is enciphered with kConfigFileKey before
    // it is written.
    const std::string plain = "PATCH-D01.01.07\r\n" + title + "\r\n" + description +
                              "\r\nTestKey\r\n01\r\nPRODUCT_LINE\r\n" + productLine +
                              "\r\nRADIO_GROUP_REGION\r\nrelease\r\n";
    std::vector<char> bytes = EncipherDataFile(plain, kConfigFileKey);
    std::ofstream(directory / "patcher.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QString MessageBoxText(QWidget* widget)
{
    auto* box = qobject_cast<QMessageBox*>(widget);
    return box ? box->text() : QString();
}

bool PressButton(QWidget* widget, const QString& label)
{
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        // Ampersands are removed so that a label with a shortcut marker, such as "&OK", matches
        // "OK". Only a visible button is pressed, and the first match wins.
        if (button->text().remove('&') == label && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}
