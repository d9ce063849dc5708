#pragma once

#include "platform/UiServices.h"

#include <cstdint>

// The main frame's messages (UiServices.h), the same in both windows: the progress services
// over the frame's popup progress window (`Popup`: either window's CProgressWnd), the status
// notices and the switch of views.
namespace FrameProgress {

// wParam: the bar's upper limit; lParam 1: percentage mode (with Cancel). Nothing when the
// window is up already, but a percentage stage opened inside a run's window offers its Cancel
// there.
template <class Popup>
void Open(Popup& popup, uintptr_t upper, intptr_t percentMode)
{
    const bool percent = percentMode == 1;
    if (popup.IsCreated()) {
        if (percent)
            popup.ShowCancel();
        return;
    }
    popup.CreatePopup(percent ? "Progress Percentage" : "Please Wait", true, percent);
    popup.ArrangeControls(2, 250);
    popup.BeginModal(Popup::kCaptionTitle, false);
    popup.SetBarRange(0, static_cast<int>(upper), 1);
    popup.ShowMessage();
}

// The Cancel button signals the cancel event itself when pressed: the window is gone by the
// next step.
template <class Popup>
void Step(Popup& popup)
{
    if (popup.IsCreated())
        popup.StepBar();
}

template <class Popup>
void Close(Popup& popup)
{
    if (!popup.IsCreated())
        return;
    popup.ResetPopup();
    popup.HidePopup();
    popup.Destroy();
}

} // namespace FrameProgress

// What the main frame does with `message` (`Frame`: either window's CMainFrame, with
// SwitchView(), Progress() and OnStatusNotice(kind)). Returns 0.
template <class Frame>
intptr_t DispatchFrameMessage(Frame& frame, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SWITCH_VIEW:
        frame.SwitchView();
        break;
    case WM_PROGRESS_OPEN:
        FrameProgress::Open(frame.Progress(), wParam, lParam);
        break;
    case WM_PROGRESS_STEP:
        FrameProgress::Step(frame.Progress());
        break;
    case WM_PROGRESS_CLOSE:
        FrameProgress::Close(frame.Progress());
        break;
    case WM_STATUS_NOTICE:
        frame.OnStatusNotice(static_cast<int>(wParam));
        break;
    default:
        break;
    }
    return 0;
}
