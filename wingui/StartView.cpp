/*
 * Shows a product line's start picture and, once per program run, asks the frame to switch views
 * after a short wait. The constructor picks a row of the product line table, then loads that row's
 * bitmap and a palette for it. OnInitialUpdate starts the tick timer. The first tick sets the
 * shared once-per-run flag, shows the hourglass and starts the wait timer. When the wait timer
 * fires, it restores the arrow and posts WM_SWITCH_VIEW with wParam 4 to the frame. DialogProc
 * hands paint, timer and cursor messages to the view object stored in the window's user data.
 */
#include "wingui/StartView.h"

#include "files/ProductLine.h"
#include "wingui/Resource.h"

#include <vector>

namespace {
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kWaitTimer = 2;
} // namespace

CTessarinView::CTessarinView(HINSTANCE instance, HWND frame, int productLine) : m_instance(instance), m_frame(frame)
{
    // Any number outside 0 to kProductLineCount - 1, such as -1, uses the unmatched row.
    const int row = productLine >= 0 && productLine < kProductLineCount ? productLine : kUnmatchedProductLine;
    const ProductLineRow& line = ProductLineTable[row];
    m_pictureWidth = line.bitmapWidth;
    m_pictureHeight = line.bitmapHeight;
    LoadPicture(line.bitmap);
}

CTessarinView::~CTessarinView()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
    if (m_picture)
        DeleteObject(m_picture);
    if (m_palette)
        DeleteObject(m_palette);
}

// These function-local statics are shared by every view. Tests can change them through the
// returned references before a view starts its timers.
bool& CTessarinView::SwitchedThisRun()
{
    static bool switched = false;
    return switched;
}

int& CTessarinView::TickMilliseconds()
{
    static int milliseconds = 250;
    return milliseconds;
}

int& CTessarinView::WaitMilliseconds()
{
    static int milliseconds = 700;
    return milliseconds;
}

void CTessarinView::LoadPicture(int id)
{
    // LR_CREATEDIBSECTION keeps the bitmap as a DIB section, so its header and colour table can be
    // read below. A failed load leaves neither picture nor palette, and painting then shows only
    // the background.
    m_picture = static_cast<HBITMAP>(LoadImageW(m_instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!m_picture)
        return;
    DIBSECTION section{};
    GetObjectW(m_picture, sizeof section, &section);
    // A picture of up to 256 colours brings its own palette; any other gets the halftone one.
    if (section.dsBmih.biBitCount <= 8) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, m_picture);
        RGBQUAD colours[256];
        // count is the number of colour table entries actually present, up to 256, and the palette
        // gets exactly that many.
        const UINT count = GetDIBColorTable(dc, 0, 256, colours);
        SelectObject(dc, old);
        DeleteDC(dc);
        // The storage holds 256 entries beyond the header, so any count returned above fits.
        std::vector<BYTE> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
        palette->palVersion = 0x300;
        palette->palNumEntries = static_cast<WORD>(count);
        for (UINT i = 0; i < count; ++i)
            palette->palPalEntry[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
        m_palette = CreatePalette(palette);
    } else {
        HDC screen = GetDC(nullptr);
        m_palette = CreateHalftonePalette(screen);
        ReleaseDC(nullptr, screen);
    }
}

bool CTessarinView::Create()
{
    m_hwnd = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_START_VIEW), m_frame, DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (m_hwnd)
        ShowWindow(m_hwnd, SW_SHOW);
    return m_hwnd != nullptr;
}

// This must follow Create, because the timer is set on the view's window.
void CTessarinView::OnInitialUpdate() { SetTimer(m_hwnd, kTickTimer, static_cast<UINT>(TickMilliseconds()), nullptr); }

void CTessarinView::OnTimer(UINT_PTR id)
{
    // The wait timer is killed first, so it acts only once. The message is posted, so the frame
    // handles the switch after this timer message has returned.
    if (id == kWaitTimer) {
        KillTimer(m_hwnd, kWaitTimer);
        m_waiting = false;
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // the arrow
        PostMessageW(m_frame, WM_SWITCH_VIEW, 4, 0);
        return;
    }
    // Once any view has switched during this run, ticks return at once.
    if (SwitchedThisRun())
        return;
    SwitchedThisRun() = true;
    KillTimer(m_hwnd, kTickTimer);
    // m_waiting makes WM_SETCURSOR keep the hourglass for as long as the wait timer runs.
    m_waiting = true;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // the hourglass
    SetTimer(m_hwnd, kWaitTimer, static_cast<UINT>(WaitMilliseconds()), nullptr);
}

void CTessarinView::OnPaint()
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hwnd, &paint);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    if (m_picture) {
        // The picture is centred in the client area; for example, a client 400 wide and a picture
        // 200 wide give x = 100. A picture wider than the client gets a negative offset and is
        // cropped on both sides.
        const int x = client.right / 2 - m_pictureWidth / 2;
        const int y = client.bottom / 2 - m_pictureHeight / 2;
        HPALETTE oldPalette = nullptr;
        // The palette is selected only on palette-based displays; on other devices the bitmap is
        // copied as it is.
        if (m_palette && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
            oldPalette = SelectPalette(dc, m_palette, FALSE);
            RealizePalette(dc);
        }
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, m_picture);
        BitBlt(dc, x, y, m_pictureWidth, m_pictureHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        if (oldPalette)
            SelectPalette(dc, oldPalette, FALSE);
        // PictureRect reports this rectangle.
        m_pictureRect = RECT{x, y, x + m_pictureWidth, y + m_pictureHeight};
    }
    EndPaint(m_hwnd, &paint);
}

INT_PTR CALLBACK CTessarinView::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The view pointer given to CreateDialogParamW arrives here. Messages that come before it
        // find null and get default handling.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        return FALSE;
    }
    auto* view = reinterpret_cast<CTessarinView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view)
        return FALSE;
    switch (message) {
    case WM_ERASEBKGND:
        // A nonzero result stops the default background erase, because OnPaint fills the whole
        // client area itself.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);  // the paint covers everything
        return TRUE;
    case WM_PAINT:
        view->OnPaint();
        return TRUE;
    case WM_TIMER:
        view->OnTimer(wParam);
        return TRUE;
    case WM_SETCURSOR:
        // Outside the wait, returning FALSE lets the system set the usual cursor.
        if (!view->m_waiting)
            return FALSE;
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_NCDESTROY:
        // The pointer is cleared so that no message after destruction reaches the view object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return FALSE;
    default:
        return FALSE;
    }
}
