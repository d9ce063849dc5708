#include "platform/StartupPaths.h"
#include "platform/WinText.h"
#include "wingui/TessarinApp.h"
#include "wingui/WinGuiUi.h"

#include <shellapi.h>

#include <filesystem>
#include <string>

// tessarin-gui.exe [--kit DIR]: the window, reading the kit from DIR (default: the current
// folder).
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // Before anything reads them, and before the folder changes to the kit's.
    MakeEnvironmentPathsAbsolute();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; arguments && i + 1 < count; ++i) {
        if (std::wstring(arguments[i]) != L"--kit")
            continue;
        std::error_code error;
        std::filesystem::current_path(std::filesystem::path(arguments[i + 1]), error);
        if (error) {
            CWinGuiUi ui;  // no window yet: the box stands alone
            ui.MessageBox("Cannot use the kit folder " + Utf8Text(arguments[i + 1]) + ": " + error.message() +
                              ".\n\nGive the folder that holds patcher.dat, or start the program in it.",
                          "tessarin-gui", MB_OK | MB_ICONSTOP);
            LocalFree(arguments);
            return 2;
        }
    }
    LocalFree(arguments);

    CTessarinApp app(instance);
    if (!app.InitInstance(show))
        return 1;
    const int status = app.Run();
    app.ExitInstance();
    return status;
}
