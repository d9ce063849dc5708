/*
 * Draws the owner-drawn icon button and keeps the icon and layout settings that drawing reads.
 * SetIcon, SetIconLeftOffset and SetTextGap each return the old value and turn on the beside-icon
 * text layout. Draw is called with each draw request. It frames the button and places the icon,
 * using the disabled image or a greyed icon when the button is disabled. It then centres the text
 * in the space to the icon's right and adds a focus rectangle. The button destroys the icon it
 * loaded when the icon is replaced and when the button itself is destroyed.
 */
#include "wingui/SXButton.h"

#include <algorithm>
#include <string>

CSXButton::~CSXButton()
{
    if (m_icon)
        DestroyIcon(m_icon);
}

int CSXButton::SetIcon(HINSTANCE instance, int id, int width, int height)
{
    const int previous = m_iconId;
    // The old icon is freed before the load. If the load fails, the button has no icon and
    // m_iconId becomes 0, so the next SetIcon returns 0.
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
    m_iconId = m_icon ? id : 0;
    m_iconWidth = width;
    m_iconHeight = height;
    // The disabled image is dropped with each new icon, so SetDisabledImage has to be called again
    // after SetIcon.
    m_disabledIcon = nullptr;
    m_textBesideIcon = true;
    // Only an attached button can be invalidated; before Attach, the new icon appears at the first
    // draw.
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, TRUE);
    return previous;
}

int CSXButton::SetIconLeftOffset(int pixels)
{
    const int previous = m_leftOffset;
    m_leftOffset = pixels;
    m_textBesideIcon = true;
    return previous;
}

int CSXButton::SetTextGap(int pixels)
{
    const int previous = m_textGap;
    m_textGap = pixels;
    m_textBesideIcon = true;
    return previous;
}

void CSXButton::Draw(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    // The default border takes one pixel from each side, and all later layout uses the shrunken
    // area.
    if (m_defaultBorder) {
        FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&area, -1, -1);
    }
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    // A pushed button moves the icon and the text one pixel right and one pixel down.
    const int shift = pushed ? 1 : 0;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;

    wchar_t buffer[128] = L"";
    // Text longer than 127 characters is cut off.
    GetWindowTextW(item.hwndItem, buffer, 128);
    const std::wstring text = buffer;

    HICON icon = disabled && m_disabledIcon ? m_disabledIcon : m_icon;
    if (icon) {
        // With no text the icon is centred; for example, a width of 40 and an icon of 16 give x =
        // 12. With text, the icon sits at the left offset.
        const int x = text.empty() ? (width - m_iconWidth) / 2 : m_leftOffset;
        const int y = (height - m_iconHeight) / 2;
        DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, area.left + x + shift, area.top + y + shift,
                  m_iconWidth, m_iconHeight, DST_ICON | (disabled && !m_disabledIcon ? DSS_DISABLED : DSS_NORMAL));
    }
    if (!text.empty()) {
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // For example, offset 4, icon 16 and gap 6 give besides = 26. In a button 100 wide with
        // text 40 wide, left = 26 + (100 - 26 - 40) / 2 = 43. When the text is too wide, max keeps
        // it from starting left of the icon area.
        const int besides = m_textBesideIcon && icon ? m_leftOffset + m_iconWidth + m_textGap : 0;
        const int left = besides + std::max(0, (width - besides - static_cast<int>(size.cx)) / 2);
        const int top = (height - size.cy) / 2 - 1;
        SetBkMode(dc, TRANSPARENT);
        if (disabled) {
            DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text.c_str()), static_cast<WPARAM>(text.size()),
                       area.left + left + shift, area.top + top + shift, size.cx, size.cy, DST_TEXT | DSS_DISABLED);
        } else {
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            TextOutW(dc, area.left + left + shift, area.top + top + shift, text.c_str(), static_cast<int>(text.size()));
        }
        SelectObject(dc, oldFont);
    }
    if (focused && !disabled) {
        const int smaller = std::min(width, height);
        // The inset is 3 pixels unless the smaller side is under 16, when it is a quarter: a side
        // of 12 gives 3 and a side of 8 gives 2.
        const int inset = smaller < 16 ? smaller / 4 : 3;
        RECT focus = area;
        InflateRect(&focus, -inset, -inset);
        DrawFocusRect(dc, &focus);
    }
    m_lastState = item.itemState;
}
