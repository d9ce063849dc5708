/*
 * Provides the UI services for the window program by running each service's work on the window
 * thread. A call from a worker thread is posted to the main frame as kCarriedCall, and the worker
 * blocks until the call has run. MessageBox and AskFlashRate show dialogs and record each result
 * in the journal. After SetClosing they show nothing, and frame updates are dropped. Every call
 * reads the frame pointer that SetMainFrame stored.
 */
#include "wingui/WinGuiUi.h"

#include "wingui/FormView.h"
#include "wingui/MainFrame.h"
#include "wingui/MessageBoxStyle.h"
#include "wingui/dialogs/Dialogs.h"

#include <exception>
#include <future>

namespace {

// A call carried to the window's thread, and the worker's wait for it.
struct CarriedCall {
    // This points to the caller's function object, which stays alive on the worker's stack while
    // the worker blocks.
    const std::function<void()>* call;
    std::promise<void> done;
};

} // namespace

// The constructing thread is taken as the window thread, so the object must be built on the thread
// that runs the message loop.
CWinGuiUi::CWinGuiUi() : m_windowThread(GetCurrentThreadId()) {}

void CWinGuiUi::OnWindowThread(const std::function<void()>& call)
{
    if (GetCurrentThreadId() == m_windowThread) {
        call();
        return;
    }
    // The frame stays while a worker runs (it refuses to close), so the call is always taken.
    if (m_frame == nullptr)
        return;
    CarriedCall carried{&call, {}};
    std::future<void> done = carried.done.get_future();
    // If the post fails, the call is dropped and the worker returns without waiting.
    if (!PostMessageW(m_frame->Handle(), kCarriedCall, 0, reinterpret_cast<LPARAM>(&carried)))
        return;
    // This blocks until RunCarriedCall sets the promise; an exception thrown by the call is
    // rethrown here on the worker.
    done.get();
}

void CWinGuiUi::RunCarriedCall(LPARAM carried)
{
    auto* call = reinterpret_cast<CarriedCall*>(carried);
    // An exception from the call goes back through the promise instead of unwinding the message
    // loop.
    try {
        (*call->call)();
        call->done.set_value();
    } catch (...) {
        call->done.set_exception(std::current_exception());
    }
}

void CWinGuiUi::OnFrame(const std::function<void(CMainFrame&)>& call)
{
    if (m_closing)
        return;
    OnWindowThread([&] {
        if (m_frame)
            call(*m_frame);
    });
}

int CWinGuiUi::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    if (m_closing) {
        // Nothing can be shown any more: the journal of presses keeps the text.
        return m_shown.RecordUnshown("tessarin-gui", caption, text, style);
    }
    // The result stays IDCANCEL when the carried call is dropped.
    int result = IDCANCEL;
    OnWindowThread([&] { result = ShowMessageBox(m_frame ? m_frame->Handle() : nullptr, text, caption, style); });
    m_shown.RecordBox(caption, text, style, result);
    return result;
}

intptr_t CWinGuiUi::SendMainFrameMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    OnFrame([&](CMainFrame& frame) { result = frame.OnFrameMessage(message, wParam, lParam); });
    return result;
}

void CWinGuiUi::Quit(int exitCode)
{
    // A posted quit message: the message loop ends once the current work has returned.
    if (GetCurrentThreadId() == m_windowThread)
        PostQuitMessage(exitCode);
    else
        PostThreadMessageW(m_windowThread, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

void CWinGuiUi::SetProgressText(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.SetProgressText(text); });
}

void CWinGuiUi::ShowRadio(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowActivity("Radio: " + text); });
}

void CWinGuiUi::ShowPressEnd(const std::string& text)
{
    // An empty text leaves the shown activity unchanged.
    if (!text.empty())
        ShowActivity(text);
}

void CWinGuiUi::ShowFormTexts(const std::string& title, const std::string& description)
{
    OnFrame([&](CMainFrame& frame) {
        if (frame.Form())
            frame.Form()->SetTexts(title, description);
    });
}

void CWinGuiUi::ShowProgress(const ProgressReport& report)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowProgress(report); });
}

void CWinGuiUi::ShowActivity(const std::string& text)
{
    OnFrame([&](CMainFrame& frame) { frame.ShowActivity(text); });
}

int CWinGuiUi::AskFlashRate(int initialBaud)
{
    int rate = kFlashRateNotChosen;
    if (m_closing)
        return rate;
    OnWindowThread([&] { rate = RunFlashDialog(m_frame ? m_frame->Handle() : nullptr, initialBaud); });
    // The journal records either "closed" or the chosen rate.
    m_shown.Record("Configuration", "Flash Rate", rate == kFlashRateNotChosen ? "closed" : std::to_string(rate));
    return rate;
}
