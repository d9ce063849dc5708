#pragma once

#include "wingui/WinApi.h"

#include <functional>
#include <string>

// The popup progress window: a message text (id 11), a bar (id 12) and an optional Cancel
// button (id 10). The object lives as long as the main frame; the window is created by
// CreatePopup and destroyed by Destroy or Cancel. While modal it holds the main window's
// commands disabled (through the hook the frame gives). Its position is kept in the settings
// ("Settings", "X" and "Y").
class CProgressWnd {
public:
    // `holdMainDisabled(true/false)` disables the main window's commands and enables them
    // again; `onCancel` runs once when the user presses Cancel.
    CProgressWnd(HINSTANCE instance, std::function<void(bool)> holdMainDisabled, std::function<void()> onCancel);
    ~CProgressWnd();
    CProgressWnd(const CProgressWnd&) = delete;
    CProgressWnd& operator=(const CProgressWnd&) = delete;

    bool CreatePopup(HWND parent, const std::string& title, bool smooth, bool showCancel);
    bool BeginModal(HWND parent, const std::string& title, bool smooth);
    void ArrangeControls(int lines, int width);
    void SetBarRange(int lower, int upper, int step);
    void SetBarPosition(int position);
    void StepBar();
    void SetMessage(const std::string& text);
    void ShowMessage();
    void ResetPopup();
    void HidePopup();
    void ShowPopup();
    // Saves the placement, ends modal mode and takes the window down.
    void Destroy();
    // What the Cancel button does.
    void Cancel();
    // Shows the Cancel button on a window created without it (a stage that can be cancelled
    // begins within a run that could not).
    void ShowCancel();

    bool IsCreated() const { return m_windowCreated; }
    bool IsCancelled() const { return m_cancelled; }
    bool IsModal() const { return m_modal; }
    int Position() const { return m_position; }
    const std::string& CurrentMessage() const { return m_message; }
    HWND Handle() const { return m_hwnd; }
    // The window's caption now ("" without a window).
    std::string Caption() const;

    static constexpr const char* kCaptionTitle = "Progress";
    static constexpr const wchar_t* kCancelLabel = L" Cancel ";
    enum : int { kCancelId = 10, kTextId = 11, kBarId = 12 };

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void PlaceWindow();
    void SavePlacement();

    HINSTANCE m_instance;
    std::function<void(bool)> m_holdMainDisabled;
    std::function<void()> m_onCancel;
    HWND m_hwnd = nullptr;
    HWND m_text = nullptr;
    HWND m_bar = nullptr;
    HWND m_cancelButton = nullptr;
    HFONT m_font = nullptr;

    bool m_cancelled = false;
    bool m_modal = false;
    bool m_rememberPlacement = true;
    int m_position = 0;
    int m_lastPercent = 0;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    int m_textLines = 4;
    bool m_showCancel = true;
    std::string m_message;
    bool m_windowCreated = false;
};
