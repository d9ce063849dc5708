/*
 * Test helpers for driving this thread's dialog boxes and message boxes. CModalAnswerer polls from
 * a thread timer for a visible, enabled dialog window and passes it to its queued steps one at a
 * time. PumpUntil keeps messages flowing, so that timer fires and the boxes can run. The timer
 * finds its answerer through a single file-level pointer, so only the answerer started most
 * recently is polled.
 */
#include "WinGuiTestSupport.h"

#include "platform/WinText.h"

#include <cstdlib>

namespace {

// Set by Start and cleared by the destructor only if it still points at that answerer; the timer
// callback has no other way to find its object.
CModalAnswerer* g_answerer = nullptr;

// The visible, enabled dialog windows of this thread (message boxes, the dialog boxes).
std::vector<HWND> OpenDialogs()
{
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            if (IsWindowVisible(window) && IsWindowEnabled(window) && ClassName(window) == "#32770")
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

CModalAnswerer::~CModalAnswerer()
{
    // Killing the timer first keeps OnTimer from reaching this object while it is being destroyed.
    if (m_timer)
        KillTimer(nullptr, m_timer);
    if (g_answerer == this)
        g_answerer = nullptr;
}

void CModalAnswerer::Start()
{
    g_answerer = this;
    // A thread timer with no window: its callback runs through the DispatchMessage of whatever
    // loop is pumping, including a modal box's own loop.
    m_timer = SetTimer(nullptr, 0, 10, OnTimer);
}

void CALLBACK CModalAnswerer::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_answerer)
        g_answerer->Poll();
}

void CModalAnswerer::Poll()
{
    // Once every step has returned true, the timer is killed, so polling stops even while the
    // answerer lives on.
    if (Done()) {
        KillTimer(nullptr, m_timer);
        m_timer = 0;
        return;
    }
    for (HWND dialog : OpenDialogs()) {
        // The window the previous step handled is skipped while it still exists, so the next step
        // waits for a new box rather than acting on one that is still closing; Done was checked
        // above, so m_next indexes a real step.
        if (dialog == m_lastHandled && IsWindow(dialog))
            continue;
        // Only one step runs per tick: on success the poll returns, and a step returning false
        // leaves the window for later ticks.
        if (m_steps[m_next](dialog)) {
            m_lastHandled = dialog;
            ++m_next;
            return;
        }
    }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Each wait is capped at 50 ms, so done is rechecked even when no message comes; a 120 ms
        // limit waits 50, 50 and then 20 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 50)),
                                  QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                continue;  // a test's window ends no loop
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

CScratchCurrentDirectory::CScratchCurrentDirectory(const std::string& name)
    : m_previous(std::filesystem::current_path()), m_scratch("tessarin-wingui-" + name)
{
    // Members are built first, so m_previous was captured and the scratch folder exists before the
    // switch.
    std::filesystem::current_path(m_scratch.Path());
}

CScratchCurrentDirectory::~CScratchCurrentDirectory()
{
    std::error_code error;
    // The error_code form keeps a failure from throwing out of the destructor; m_scratch is
    // destroyed after this body, once the old directory is back.
    std::filesystem::current_path(m_previous, error);
}

void CScratchCurrentDirectory::CopyDemoKit()
{
    // Only the top-level entries of the kit folder are copied.
    for (const auto& entry : std::filesystem::directory_iterator(DemoKitFolder()))
        std::filesystem::copy_file(entry.path(), Path() / entry.path().filename());
}

std::string LinuxBuildFolder()
{
    const char* folder = std::getenv("TESSARIN_LINUX_BUILD");
    // When the variable is unset, the hint becomes the folder path, so a later file error on the
    // demo kit carries it.
    return folder ? folder : "(TESSARIN_LINUX_BUILD is not set: run the tests by scripts/windows-tests.sh)";
}

std::filesystem::path DemoKitFolder() { return std::filesystem::path(LinuxBuildFolder()) / "kits" / "demo"; }

std::string WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One extra character leaves room for the terminator that GetWindowTextW writes; the string is
    // then trimmed to the text's length.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return Utf8Text(text);
}

std::string ClassName(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return Utf8Text(name);
}

std::string MessageBoxText(HWND box)
{
    std::string longest;
    // The longest static text is taken; on a tie, the first one found stays.
    for (HWND child : Children(box)) {
        if (ClassName(child) != "Static")
            continue;
        std::string text = WindowText(child);
        if (text.size() > longest.size())
            longest = text;
    }
    // The box shows the text with "\r\n" line ends; the workflow gave "\n".
    std::string plain;
    for (char c : longest)
        if (c != '\r')
            plain += c;
    return plain;
}

bool PressButton(HWND dialog, const std::string& label)
{
    for (HWND child : Children(dialog)) {
        if (ClassName(child) != "Button" || !IsWindowVisible(child))
            continue;
        std::string text;
        // Ampersands mark access keys in button text, so "&Yes" matches the label "Yes".
        for (char c : WindowText(child))
            if (c != '&')
                text += c;
        if (text == label) {
            // Returns at the first match, so at most one button is clicked.
            SendMessageW(child, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}
