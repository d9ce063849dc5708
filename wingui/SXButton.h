#pragma once

#include "wingui/WinApi.h"

// The owner-drawn icon button (the form's Program button): an icon at a left offset, centred
// vertically, and the text centred in the space to its right. The dialog that owns the button
// hands it each draw request.
class CSXButton {
public:
    CSXButton() = default;
    ~CSXButton();
    CSXButton(const CSXButton&) = delete;
    CSXButton& operator=(const CSXButton&) = delete;

    void Attach(HWND button) { m_hwnd = button; }
    HWND Handle() const { return m_hwnd; }

    // Loads icon resource `id` at `width` x `height`, forgets the disabled image and redraws;
    // returns the previous icon's resource id (0 for none).
    int SetIcon(HINSTANCE instance, int id, int width, int height);
    // Each returns the previous value; both switch to the icon-beside-text layout.
    int SetIconLeftOffset(int pixels);
    int SetTextGap(int pixels);
    // The picture drawn in the disabled state instead of the icon (null: the icon, greyed).
    void SetDisabledImage(HICON icon) { m_disabledIcon = icon; }
    void SetDefaultBorder(bool border) { m_defaultBorder = border; }

    void Draw(const DRAWITEMSTRUCT& item);
    UINT LastDrawnState() const { return m_lastState; }
    int IconWidth() const { return m_iconWidth; }
    int IconHeight() const { return m_iconHeight; }

private:
    HWND m_hwnd = nullptr;
    HICON m_icon = nullptr;
    HICON m_disabledIcon = nullptr;
    int m_iconId = 0;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    int m_leftOffset = 0;
    int m_textGap = 0;
    bool m_textBesideIcon = false;
    bool m_defaultBorder = false;
    UINT m_lastState = 0;
};
