#include "platform/StartupPaths.h"
#include "platform/WinText.h"
#include "wingui/TessarinApp.h"

#include <shellapi.h>

#include <cstdio>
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
            const std::string text = "Cannot use the kit folder " + Utf8Text(arguments[i + 1]) + ": " + error.message();
            MessageBoxW(nullptr, WideText(text).c_str(), L"tessarin-gui", MB_OK | MB_ICONSTOP);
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
