#include "app/TessarinDoc.h"

#include "platform/SettingsStore.h"

#include <filesystem>

CTessarinDoc::CTessarinDoc()
{
    std::error_code error;
    m_startDirectory = std::filesystem::current_path(error).string();
    LoadSettings();
}

void CTessarinDoc::LoadSettings()
{
    // A first run writes the defaults, so the file shows what can be set. A file that cannot
    // be read, or a port number out of range, leaves the port unknown: no default stands in
    // for the saved value.
    m_comm.Load(Settings());
}

bool CTessarinDoc::SaveSettings() { return m_comm.Save(Settings()); }

std::string CTessarinDoc::SettingsProblemNotice() const
{
    return "The communication settings are not known: " + SettingsProblem() +
           ".\n\nNo port is opened until one is chosen in Config > Comm Setting.";
}

std::string CTessarinDoc::UnsavedSettingNotice(const std::string& reason)
{
    return "The setting is used until the program ends, but it could not be saved:\n\n" + reason;
}
