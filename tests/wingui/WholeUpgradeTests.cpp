// A whole upgrade through the native window: the Program button is clicked, the upgrade runs
// on the worker against the in-process simulated demo radio (virtual clock), and every question
// is answered through the controls of the dialog box or message box the window puts up.
// The fixture's headers first: they define the classic values the system headers then
// define again as macros.
#include "UpgradeFixture.h"

#include "WinGuiTestSupport.h"
#include "app/FormMessages.h"
#include "app/PressJournal.h"
#include "app/TessarinDoc.h"
#include "app/WorkflowFlags.h"
#include "files/ProductLine.h"
#include "link/LinkFlags.h"
#include "upgrade/CarryOver.h"
#include "wingui/FormView.h"
#include "wingui/MainFrame.h"
#include "wingui/StartView.h"
#include "wingui/TessarinApp.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// The limit for the whole upgrade (real time; the radio's own time is virtual): far above what
// it takes under Wine on a loaded machine, well below the program's time-out.
constexpr std::chrono::milliseconds kUpgradeLimit{300'000};
// How long the window may take to answer a message while the engine runs.
constexpr UINT kAnswerLimitMs = 5'000;

// The flash rate dialog's controls.
constexpr int kRate115200 = 1216;
constexpr int kFlashOk = 1217;

// Asks the frame, from another thread, again and again while a press runs: every message must
// be answered within kAnswerLimitMs (the engine never holds the window's thread).
class CResponsivenessProbe {
public:
    explicit CResponsivenessProbe(HWND frame) : m_frame(frame), m_thread([this] { Run(); }) {}
    ~CResponsivenessProbe() { Stop(); }
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    int Answered() const { return m_answered; }
    int Unanswered() const { return m_unanswered; }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(m_frame, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerLimitMs, &result))
                ++m_answered;
            else
                ++m_unanswered;
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
    }

    HWND m_frame;
    std::atomic<int> m_answered{0};
    std::atomic<int> m_unanswered{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

class WinGuiUpgradeTest : public ::testing::Test {
protected:
    WinGuiUpgradeTest()
        : scratch("upgrade"),
          rig(scope.Platform(), LoadRadioProfile(std::string(TESSARIN_SOURCE_DIR) + "/sim/profiles/demo.json"))
    {
        CTessarinView::SwitchedThisRun() = true;  // the test puts the form up itself
        ResetWorkflowFlags();
        // A calendar time whose identity mark is not the 0 the radio holds.
        scope.Platform().SetCalendarStart(1'700'000'042);
        // The technician's hands: the radio enters bootstrap mode when the PC sets the bootstrap rate.
        rig.Radio().SetAutoBootstrap(true);
        scratch.CopyDemoKit();
    }
    ~WinGuiUpgradeTest() override
    {
        ResetWorkflowFlags();
        SetProductLineNumber(kUnmatchedProductLine);
    }

    // What the window showed, in order: "Caption: text" for a message box, "flash rate" for the
    // flash rate dialog. Each is answered OK (115,200 Bd in the flash rate dialog); `onBox`
    // runs after a message box is answered.
    void AnswerEverythingWithOk(int windows, std::function<void(const std::string&)> onBox = {})
    {
        for (int i = 0; i < windows; ++i) {
            answers.Then([this, onBox](HWND window) {
                if (WindowText(window) == "Configuration" && GetDlgItem(window, kFlashOk)) {
                    shown.push_back("flash rate");
                    SendMessageW(GetDlgItem(window, kRate115200), BM_CLICK, 0, 0);
                    SendMessageW(GetDlgItem(window, kFlashOk), BM_CLICK, 0, 0);
                    return true;
                }
                const std::string seen = WindowText(window) + ": " + MessageBoxText(window);
                if (!PressButton(window, "OK"))
                    return false;
                shown.push_back(seen);
                if (onBox)
                    onBox(seen);
                return true;
            });
        }
        answers.Start();
    }

    CSimPlatformScope scope;
    CScratchCurrentDirectory scratch;  // the kit: the program reads it from its current directory
    CSimRadioRig rig;
    CModalAnswerer answers;
    std::vector<std::string> shown;
};

TEST_F(WinGuiUpgradeTest, ProgramClickAnsweredInTheWindowUpgradesTheDemoRadio)
{
    const KitCase& kit = DemoKitCase();
    std::vector<uint8_t> expectedCodeplug =
        ExpectedCodeplug(kit, rig.Radio().Memory().Codeplug(), SRecordBytes(KitFile(kit, kit.image)));
    const std::vector<uint8_t> expectedFlash = FlashImage(KitFile(kit, "fw_128k"), 128 * 1024);

    CTessarinApp app(GetModuleHandleW(nullptr));
    ASSERT_TRUE(app.InitInstance(SW_SHOWNOACTIVATE));
    // The radio's line as the settings dialogs would leave it: COM1, the interface box echoing.
    app.Document().SetPortNumber(1);
    app.Document().SetEchoType(1);
    CMainFrame& frame = *app.MainFrame();
    const HWND frameWindow = frame.Handle();
    frame.SwitchView();
    CUpgradeFormView* form = frame.Form();
    ASSERT_NE(form, nullptr);
    bool ended = false;
    form->SetPressEndedHook([&] { ended = true; });

    // Closing the window is tried once the bootstrap prompt is answered (the firmware is
    // being written from then on).
    AnswerEverythingWithOk(3, [&](const std::string& seen) {
        if (seen.find(FormText::kBootstrapFirst) != std::string::npos)
            PostMessageW(frame.Handle(), WM_CLOSE, 0, 0);
    });
    CResponsivenessProbe probe(frame.Handle());
    SendMessageW(form->ProgramButton(), BM_CLICK, 0, 0);
    EXPECT_TRUE(form->IsRunning());
    EXPECT_TRUE(frame.IsHeldDisabled()) << "the window takes no command while the upgrade runs";
    SendMessageW(frame.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frameWindow)) << "the window refuses to close while a press runs";
    ASSERT_TRUE(PumpUntil([&] { return ended; }, kUpgradeLimit)) << "the upgrade did not end";
    probe.Stop();

    EXPECT_EQ(shown, (std::vector<std::string>{"flash rate", std::string("NOTE: ") + FormText::kBootstrapFirst,
                                               std::string("NOTE: ") + FormText::kUpdateSuccessful}));
    EXPECT_TRUE(IsWindow(frameWindow)) << "the window stayed while the radio was written";
    EXPECT_FALSE(frame.IsHeldDisabled());
    EXPECT_FALSE(frame.Progress().IsCreated()) << "the progress window is gone";
    EXPECT_GT(probe.Answered(), 0);
    EXPECT_EQ(probe.Unanswered(), 0) << "the window did not answer within " << kAnswerLimitMs << " ms while the engine ran";

    EXPECT_TRUE(rig.Radio().Memory().Flash() == expectedFlash) << "the radio holds the kit's firmware";
    EXPECT_NE(IdentityMark, 0);
    expectedCodeplug[0x3FF0] = IdentityMark;  // the mark the form wrote before the upgrade
    ExpectCodeplug(rig.Radio().Memory().Codeplug(), expectedCodeplug);
    const CCarryOverStore store;
    EXPECT_TRUE(store.List().empty()) << "the carry-over record is removed once restored";
    // The press is in the journal with what the window showed.
    std::ifstream journal(PressJournalFile(store));
    std::string line, last;
    while (std::getline(journal, line))
        last = line;
    ASSERT_FALSE(last.empty()) << "the press is journalled";
    const auto entry = nlohmann::json::parse(last);
    EXPECT_EQ(entry["frontEnd"], "window");
    EXPECT_EQ(entry["outcome"], "updated");
    EXPECT_EQ(entry["port"]["number"], 1);
    ASSERT_EQ(entry["messages"].size(), 3u) << last;
    EXPECT_EQ(entry["messages"][0]["text"], "Flash Rate");
    EXPECT_EQ(entry["messages"][0]["answer"], "115200");
    EXPECT_EQ(entry["messages"][2]["text"], FormText::kUpdateSuccessful);

    // The press over, the window closes.
    SendMessageW(frameWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frameWindow));
}

} // namespace
