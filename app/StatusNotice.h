#pragma once

#include <string>

// The main frame's message pane while the engine works (WM_STATUS_NOTICE): each kind saves the
// pane's text once and shows its own; the closing kinds put the saved text back. Toolkit-free:
// a window shows Text() in its pane after each call.
class CStatusNotice {
public:
    explicit CStatusNotice(std::string text = {}) : m_text(std::move(text)) {}

    // 1 downloading the boot code, 2 flashing the firmware, 3 verifying checksums (or, with a
    // notice up, its end), any other kind ends the notice up.
    void Notice(int kind);
    // The press has ended: no notice is pending any more, whatever the last one was.
    void EndAll() { Restore(); }
    // The pane's own text: shown now, or put back when the notice up ends.
    void SetText(const std::string& text);

    const std::string& Text() const { return m_text; }
    const std::string& SavedText() const { return m_saved; }

private:
    void Show(const char* text);
    bool Restore();

    std::string m_text;
    std::string m_saved;
};
