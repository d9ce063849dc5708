#pragma once

#include <cstdint>

// The main frame's progress services (WM_PROGRESS_OPEN, _STEP and _CLOSE), the same in both
// windows, over the frame's popup progress window (`Popup`: either window's CProgressWnd).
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
