/*
 * Runs a test script on a modal box. The constructor creates a hidden owner window that carries
 * the driver's pointer, and the code under test opens its box over Owner(). The owner procedure
 * runs the script on the first dialog idle notice and arms a watchdog, which ends the box if it is
 * still open when the timer fires. The remaining functions read and act on the box's controls for
 * the scripts.
 */
#include "DialogDriver.h"

#include "platform/WinText.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT_PTR kWatchdog = 1;
// The box gets five seconds from the start of the script before the watchdog ends it.
constexpr UINT kWatchdogMs = 5000;
constexpr wchar_t kOwnerClass[] = L"TessarinDialogDriver";

void RegisterOwnerClass(WNDPROC proc)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
}

} // namespace

CDialogDriver::CDialogDriver(Script script) : m_script(std::move(script))
{
    RegisterOwnerClass(OwnerProc);
    m_owner = CreateWindowExW(0, kOwnerClass, L"Dialog test owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), this);
    EXPECT_NE(m_owner, nullptr);
}

CDialogDriver::~CDialogDriver()
{
    if (m_owner)
        DestroyWindow(m_owner);
}

LRESULT CALLBACK CDialogDriver::OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // WM_NCCREATE comes before the messages handled below, so the pointer is in place for
        // them; messages sent even earlier find none and go to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CDialogDriver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_ENTERIDLE with MSGF_DIALOGBOX tells the owner that a box it owns is waiting for input,
    // and lParam is that box; m_ran makes the script run on the first such notice only.
    if (self && message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && !self->m_ran) {
        self->m_ran = true;
        self->m_dialog = reinterpret_cast<HWND>(lParam);
        SetTimer(window, kWatchdog, kWatchdogMs, nullptr);
        self->m_script(self->m_dialog);
        return 0;
    }
    if (self && message == WM_TIMER && wParam == kWatchdog) {
        KillTimer(window, kWatchdog);
        if (IsWindow(self->m_dialog)) {
            ADD_FAILURE() << "the script left the box \"" << WindowText(self->m_dialog) << "\" open";
            // -2 becomes the box's result, returned to the code that ran it.
            EndDialog(self->m_dialog, -2);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    // The string is trimmed to the number of characters actually copied.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

std::string ControlText(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    EXPECT_NE(control, nullptr) << "control " << controlId;
    // A missing control is a non-fatal failure, and the script goes on with empty text.
    return control ? WindowText(control) : std::string();
}

void Click(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    // ASSERT_NE returns from Click only, so the script itself continues after the failure.
    ASSERT_NE(control, nullptr) << "control " << controlId;
    SendMessageW(control, BM_CLICK, 0, 0);
}

void Press(HWND dialog, int controlId) { Click(dialog, controlId); }

void PressEscape(HWND dialog)
{
    // Through the box's message loop, like a key from the keyboard.
    HWND focus = GetFocus();
    // Posting rather than sending lets the box's own loop see the key as keyboard input; the last
    // argument is a repeat count of one.
    PostMessageW(focus && IsChild(dialog, focus) ? focus : dialog, WM_KEYDOWN, VK_ESCAPE, 1);
}

void CloseFromWindowMenu(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool IsChecked(HWND dialog, int controlId) { return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED; }

SIZE ClientSizeInDialogUnits(HWND dialog)
{
    RECT client{};
    GetClientRect(dialog, &client);
    // MapDialogRect turns 4 horizontal and 8 vertical dialog units into pixels; if 4 units are 6
    // pixels, a 353-pixel client width gives (1412 + 3) / 6 = 235.
    RECT unit{0, 0, 4, 8};
    MapDialogRect(dialog, &unit);
    // Rounded to the nearest unit: the template's size maps to whole pixels.
    return SIZE{(client.right * 4 + unit.right / 2) / unit.right, (client.bottom * 8 + unit.bottom / 2) / unit.bottom};
}

std::string Labels(HWND dialog)
{
    std::string labels;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        const int id = GetDlgCtrlID(child);
        // Only static controls whose id is -1 or 0xFFFF and whose text is not empty count; their
        // texts are joined by "|" in child order.
        if ((id == -1 || id == 0xFFFF) && lstrcmpiW(className, L"Static") == 0 && GetWindowTextLengthW(child) > 0)
            labels += (labels.empty() ? "" : "|") + WindowText(child);
    }
    return labels;
}
