/*
 * Runs a popup progress window with a message line, a progress bar and an optional Cancel button,
 * sized from the system message font. CreatePopup builds and shows it; BeginModal marks it modal
 * and calls the hold callback once with true, and Destroy calls it with false before destroying
 * the window, so each hold is paired with one release. Steps move the bar and rewrite the caption
 * only when the percentage changes. Cancel hides the window, calls the cancel callback and, when
 * modal, destroys it; the window's own close is ignored.
 */
#include "wingui/ProgressWnd.h"

#include "app/ProgressText.h"
#include "platform/SettingsStore.h"
#include "platform/WinText.h"

namespace {

constexpr wchar_t kClassName[] = L"TessarinProgress";
// Longer messages are cut to their first 511 bytes.
constexpr size_t kLongestMessage = 511;

HWND Child(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id, HINSTANCE instance)
{
    return CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// The extent of `text` in `font`, line breaks taken.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, 0, 0};
    // DT_CALCRECT makes DrawTextW only measure: box grows to fit the text, each line break
    // starting a new line.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return SIZE{box.right - box.left, box.bottom - box.top};
}

} // namespace

CProgressWnd::CProgressWnd(HINSTANCE instance, std::function<void(bool)> holdMainDisabled,
                           std::function<void()> onCancel)
    : m_instance(instance), m_holdMainDisabled(std::move(holdMainDisabled)), m_onCancel(std::move(onCancel))
{
}

CProgressWnd::~CProgressWnd()
{
    Destroy();
    if (m_font)
        DeleteObject(m_font);
}

bool CProgressWnd::CreatePopup(HWND parent, const std::string& title, bool smooth, bool showCancel)
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    type.lpfnWndProc = WindowProc;
    type.hInstance = m_instance;
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32650));  // the application-starting cursor
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kClassName;
    RegisterClassExW(&type);  // fails harmlessly once it is registered
    // The font is made once from the system's message font and kept across windows; the destructor
    // deletes it.
    if (!m_font) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        m_font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    // 390 x 130 is only a start size; ArrangeControls below resizes the frame to its text and
    // button.
    m_hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, WideText(title).c_str(), WS_POPUP | WS_CAPTION, 0, 0,
                             390, 130, parent, nullptr, m_instance, this);
    if (!m_hwnd)
        return false;
    m_text = Child(m_hwnd, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, kTextId, m_instance);
    m_bar = Child(m_hwnd, PROGRESS_CLASSW, L"", smooth ? PBS_SMOOTH : 0, kBarId, m_instance);
    m_cancelButton = Child(m_hwnd, L"BUTTON", kCancelLabel, WS_TABSTOP | BS_PUSHBUTTON, kCancelId, m_instance);
    // If any child fails the popup is destroyed and m_windowCreated stays false, so a later
    // BeginModal tries to create it again.
    if (!m_text || !m_bar || !m_cancelButton) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
        return false;
    }
    SendMessageW(m_text, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SendMessageW(m_cancelButton, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // Each new window starts uncancelled with its caption percentage at 0.
    m_cancelled = false;
    m_lastPercent = 0;
    m_showCancel = showCancel;
    if (showCancel)
        EnableWindow(m_cancelButton, TRUE);
    else
        ShowWindow(m_cancelButton, SW_HIDE);
    // The controls are laid out before PlaceWindow, so the window is positioned with its final
    // size.
    ArrangeControls(m_textLines, 390);
    PlaceWindow();
    m_windowCreated = true;
    ShowPopup();
    return true;
}

bool CProgressWnd::BeginModal(HWND parent, const std::string& title, bool smooth)
{
    // An existing window is reused; only a missing one is created, and then with Cancel shown.
    if (!m_windowCreated && !CreatePopup(parent, title, smooth, true))
        return false;
    // m_modal guards the hold, so calling BeginModal twice takes only one hold.
    if (!m_modal) {
        m_modal = true;
        m_holdMainDisabled(true);
    }
    EnableWindow(m_hwnd, TRUE);
    return true;
}

void CProgressWnd::ArrangeControls(int lines, int width)
{
    if (!m_hwnd)
        return;
    // For 2 lines the measured text is "M\nM", whose height is that of two lines in m_font.
    std::wstring measure = L"M";
    for (int i = 1; i < lines; ++i)
        measure += L"\nM";
    const int textHeight = TextSize(m_hwnd, m_font, measure).cy;
    const SIZE label = TextSize(m_hwnd, m_font, std::wstring(kCancelLabel) + L"  ");
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    const int edgeY = GetSystemMetrics(SM_CYEDGE);
    const RECT text{10, 10, 10 + width, 10 + textHeight};
    const int buttonWidth = label.cx + 4 * edgeX;
    const int buttonHeight = label.cy + 3 * edgeY;
    // The button sits 10 below the text, right-aligned with it; the bar runs from the text's left
    // edge to 10 short of the button, or of the text's right edge when Cancel is hidden, inset by
    // the edge height.
    const RECT button{text.right - buttonWidth, text.bottom + 10, text.right, text.bottom + 10 + buttonHeight};
    const int barRight = (m_showCancel ? button.left : text.right) - 10;
    const RECT bar{text.left, button.top + edgeY, barRight, button.bottom - edgeY};

    // The client area is the text width plus 10 each side, and the text and button heights plus 10
    // above, between and below; for width 250 it is 270 wide, and AdjustWindowRectEx adds the
    // caption and frame.
    RECT frame{0, 0, width + 20, textHeight + buttonHeight + 30};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
    SetWindowPos(m_hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(m_bar, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, TRUE);
    MoveWindow(m_cancelButton, button.left, button.top, buttonWidth, buttonHeight, TRUE);
    MoveWindow(m_text, text.left, text.top, width, textHeight, TRUE);
}

void CProgressWnd::SetBarRange(int lower, int upper, int step)
{
    m_lower = lower;
    m_upper = upper;
    m_step = step;
    if (m_bar)
        SendMessageW(m_bar, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void CProgressWnd::SetBarPosition(int position)
{
    m_position = position;
    const int percent = ProgressPercent(position, m_lower, m_upper);
    // The caption is rewritten only when ProgressPercent gives a value other than the last one
    // shown.
    if (percent != m_lastPercent && m_hwnd) {
        m_lastPercent = percent;
        SetWindowTextW(m_hwnd, WideText(ProgressCaption(kCaptionTitle, percent)).c_str());
    }
    if (m_bar)
        SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // Each new position also shows the window again if it was hidden.
    ShowPopup();
}

void CProgressWnd::StepBar() { SetBarPosition(m_position + m_step); }

void CProgressWnd::SetMessage(const std::string& text)
{
    m_message = text.size() > kLongestMessage ? text.substr(0, kLongestMessage) : text;
    ShowMessage();
}

void CProgressWnd::ShowMessage()
{
    if (m_text)
        SetWindowTextW(m_text, WideText(m_message).c_str());
}

void CProgressWnd::ResetPopup()
{
    // The message, position and cancelled flag are cleared; range and step stay as set.
    m_message.clear();
    ShowMessage();
    m_position = 0;
    if (m_bar)
        SendMessageW(m_bar, PBM_SETPOS, 0, 0);
    m_cancelled = false;
    if (m_hwnd)
        RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CProgressWnd::HidePopup()
{
    if (m_hwnd && IsWindowVisible(m_hwnd))
        ShowWindow(m_hwnd, SW_HIDE);
}

void CProgressWnd::ShowPopup()
{
    if (!m_hwnd || IsWindowVisible(m_hwnd))
        return;
    // SW_SHOWNA shows the window without taking activation from the window in front.
    ShowWindow(m_hwnd, SW_SHOWNA);
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CProgressWnd::ShowCancel()
{
    if (!m_hwnd || m_showCancel)
        return;
    m_showCancel = true;
    ShowWindow(m_cancelButton, SW_SHOWNA);
    EnableWindow(m_cancelButton, TRUE);
    ArrangeControls(2, 250);
}

void CProgressWnd::Destroy()
{
    // A window never created leaves nothing to do, so Destroy may run repeatedly, as the
    // destructor and the frame both call it.
    if (!m_windowCreated && !m_hwnd)
        return;
    // The placement is saved while the window still exists for GetWindowRect to read.
    if (m_rememberPlacement && m_hwnd)
        SavePlacement();
    if (m_modal) {
        m_modal = false;
        // The hold is released before the window goes, so the main window is re-enabled first.
        m_holdMainDisabled(false);
    }
    m_windowCreated = false;
    HWND window = m_hwnd;
    // The handles are cleared before DestroyWindow, so calls made while the window is being
    // destroyed find it gone.
    m_hwnd = m_text = m_bar = m_cancelButton = nullptr;
    if (window)
        DestroyWindow(window);
}

void CProgressWnd::Cancel()
{
    m_cancelled = true;
    // The owner is read before Destroy can clear m_hwnd, so the foreground can return to it
    // afterwards.
    HWND owner = m_hwnd ? GetWindow(m_hwnd, GW_OWNER) : nullptr;
    HidePopup();
    if (m_onCancel)
        m_onCancel();
    if (m_modal)
        Destroy();
    if (owner)
        SetForegroundWindow(owner);
}

std::string CProgressWnd::Caption() const
{
    if (!m_hwnd)
        return {};
    wchar_t text[256] = L"";
    GetWindowTextW(m_hwnd, text, 256);
    return Utf8Text(text);
}

void CProgressWnd::PlaceWindow()
{
    RECT window{};
    GetWindowRect(m_hwnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = -1, y = -1;
    if (m_rememberPlacement) {
        // x and y start at -1, so when nothing is read they fall through to centring.
        Settings().ReadDword(SettingsSection::kWindow, "X", x);
        Settings().ReadDword(SettingsSection::kWindow, "Y", y);
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A position off the screen is centred instead; with an owner at 100,100 sized 800 x 600 and a
    // 300 x 150 window, the window goes to 350,325.
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) {
        // Centred on the owner, or on the screen without one.
        RECT area{0, 0, screenWidth, screenHeight};
        if (HWND owner = GetWindow(m_hwnd, GW_OWNER))
            GetWindowRect(owner, &area);
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    }
    SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProgressWnd::SavePlacement()
{
    RECT window{};
    if (!GetWindowRect(m_hwnd, &window))
        return;
    Settings().WriteDword(SettingsSection::kWindow, "X", window.left);
    Settings().WriteDword(SettingsSection::kWindow, "Y", window.top);
}

LRESULT CALLBACK CProgressWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* progress = reinterpret_cast<CProgressWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // Only a click on Cancel, with the object attached, cancels; other commands are ignored.
        if (progress && LOWORD(wParam) == kCancelId && HIWORD(wParam) == BN_CLICKED)
            progress->Cancel();
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        // The background and, below, the static text are painted in the button-face colour.
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CLOSE:
        return 0;  // only Cancel and the frame take it down
    case WM_NCDESTROY:
        // The user-data pointer is cleared as the window ends, so later messages find no object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
