/*
 * Keeps an ordered record of the message boxes a front end showed and how each was answered,
 * guarded by one mutex. RecordBox and RecordUnshown turn a box's style and button into words and
 * pass them to Record. All, Count and Since return copies, so a reader can note a count and later
 * take only what came after it.
 */
#include "app/ShownMessages.h"

#include "platform/UiServices.h"

#include <cstdio>

void CShownMessages::Record(std::string caption, std::string text, std::string answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.push_back({std::move(caption), std::move(text), std::move(answer)});
}

void CShownMessages::RecordBox(const std::string& caption, const std::string& text, unsigned style, int answer)
{
    // Only the OK/Cancel button group, picked by the style's low four bits, is a question; there
    // any answer but IDOK is recorded as Cancel, and every other box as OK.
    const bool question = (style & 0x0F) == MB_OKCANCEL;
    Record(caption, text, question && answer != IDOK ? "Cancel" : "OK");
}

int CShownMessages::RecordUnshown(const char* program, const std::string& caption, const std::string& text,
                                  unsigned style)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, caption.c_str(), text.c_str());
    // Cancel where the box offers it, else OK; RecordBox then turns this same answer into words.
    const int answer = (style & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK;
    RecordBox(caption, text, style, answer);
    return answer;
}

std::vector<ShownMessage> CShownMessages::All() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

std::size_t CShownMessages::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown.size();
}

std::vector<ShownMessage> CShownMessages::Since(std::size_t count) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A count at or past the current size, such as the value Count() returned just now, yields
    // nothing.
    if (count >= m_shown.size())
        return {};
    return {m_shown.begin() + static_cast<std::ptrdiff_t>(count), m_shown.end()};
}
