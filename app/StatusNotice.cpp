/*
 * Swaps the frame pane's text for a wait notice and back, keeping the pane's own text in m_saved
 * while a notice is up; an empty m_saved counts as no notice up.
 */
#include "app/StatusNotice.h"

void CStatusNotice::Notice(int kind)
{
    switch (kind) {
    case 1:
        Show("Please Wait: Downloading bootcode ...");
        break;
    case 2:
        Show("Please Wait: Flashing firmware ...");
        break;
    case 3:
        // Kind 3 first closes a notice already up; only with none up does it show the checksum
        // notice.
        if (!Restore())
            Show("Please Wait: Verifying Checksum ...");
        break;
    default:
        Restore();
        break;
    }
}

void CStatusNotice::Show(const char* text)
{
    // Saves only when nothing is saved yet, so a second notice keeps the pane's own text, not the
    // first notice's.
    if (m_saved.empty())
        m_saved = m_text;
    m_text = text;
}

void CStatusNotice::SetText(const std::string& text)
{
    // With a notice up, the new text waits in m_saved and appears when Restore runs.
    if (m_saved.empty())
        m_text = text;
    else
        m_saved = text;
}

bool CStatusNotice::Restore()
{
    if (m_saved.empty())
        return false;
    m_text = m_saved;
    m_saved.clear();
    return true;
}
