// tessarin-gui-tour.exe KIT OUT PROFILE: runs the native window against an in-process simulated
// radio (the profile at PROFILE, on the simulator's virtual clock, entering bootstrap mode by
// itself), walks through its windows the way a technician would (settings dialogs, about box, a
// whole upgrade with the kit in KIT) and saves a picture of each state as OUT\<name>.bmp.
// Exit status 0 when every picture was taken and nothing unexpected was shown.
#include "platform/Platform.h"
#include "platform/StartupPaths.h"
#include "platform/WinText.h"
#include "sim/SimPlatform.h"
#include "sim/model/RadioProfile.h"
#include "sim/model/SimRig.h"
#include "wingui/MainFrame.h"
#include "wingui/TessarinApp.h"
#include "wingui/tour/WindowTour.h"

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    MakeEnvironmentPathsAbsolute();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(arguments, arguments + (arguments ? count : 0));
    LocalFree(arguments);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: tessarin-gui-tour KIT OUT PROFILE\n");
        return 2;
    }
    const std::filesystem::path outDir = std::filesystem::absolute(args[2]);
    std::error_code error;
    std::filesystem::create_directories(outDir, error);

    auto platform = std::make_unique<CSimPlatform>();
    CSimPlatform& sim = *platform;
    InstallPlatform(std::move(platform));
    // A calendar time whose identity mark is not the 0 the radio holds.
    sim.SetCalendarStart(1'700'000'042);
    CSimRadioRig rig(sim, LoadRadioProfile(Utf8Text(args[3])));
    rig.Radio().SetAutoBootstrap(true);  // the technician's hands

    std::filesystem::current_path(std::filesystem::path(args[1]), error);
    if (error) {
        std::fprintf(stderr, "tour: cannot use the kit folder: %s\n", error.message().c_str());
        return 2;
    }
    CTessarinApp app(instance);
    if (!app.InitInstance(show))
        return 1;
    // The frame in the middle of the desktop, where the dialog boxes and message boxes (centred
    // on the screen) appear over it, as on a technician's screen.
    RECT work{};
    RECT frame{};
    const HWND frameWindow = app.MainFrame()->Handle();
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && GetWindowRect(frameWindow, &frame)) {
        const int left = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
        const int top = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
        SetWindowPos(frameWindow, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CWindowTour tour(app, outDir);
    tour.Start();
    app.Run();
    app.ExitInstance();
    std::fprintf(stderr, "tour: %d pictures, %d failures\n", tour.Pictures(), tour.Failures());
    return tour.Failures() == 0 ? 0 : 1;
}
