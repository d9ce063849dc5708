#pragma once

#include "wingui/WinApi.h"

// The start view (dialog template 255): the product line's picture centred on the button-
// shadow colour. Its first timer tick (250 ms), once per run of the program, shows the wait
// cursor for 700 ms and then posts WM_SWITCH_VIEW (4) to the main frame.
class CTessarinView {
public:
    CTessarinView(HINSTANCE instance, HWND frame, int productLine);
    ~CTessarinView();
    CTessarinView(const CTessarinView&) = delete;
    CTessarinView& operator=(const CTessarinView&) = delete;

    bool Create();
    void OnInitialUpdate();
    HWND Handle() const { return m_hwnd; }
    // Where the picture was last drawn (client coordinates; empty before the first paint).
    RECT PictureRect() const { return m_pictureRect; }

    // The switch happens once per run of the program (tests set it to put the form up
    // themselves); the tick and the wait, in milliseconds.
    static bool& SwitchedThisRun();
    static int& TickMilliseconds();
    static int& WaitMilliseconds();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void LoadPicture(int id);

    HINSTANCE m_instance;
    HWND m_frame;
    HWND m_hwnd = nullptr;
    HBITMAP m_picture = nullptr;
    HPALETTE m_palette = nullptr;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    RECT m_pictureRect{};
    bool m_waiting = false;
};
