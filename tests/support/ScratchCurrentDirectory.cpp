/*
 * Moves the process's current directory into a new scratch folder on construction and back to the
 * saved one on destruction.
 */
#include "tests/support/ScratchCurrentDirectory.h"

CScratchCurrentDirectory::CScratchCurrentDirectory(const std::string& name)
    : m_previous(std::filesystem::current_path()), m_scratch("tessarin-window-" + name)
{
    std::filesystem::current_path(m_scratch.Path());
}

CScratchCurrentDirectory::~CScratchCurrentDirectory()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when the saved folder can no
    // longer be entered.
    std::filesystem::current_path(m_previous, error);
}

void CScratchCurrentDirectory::CopyFilesOf(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), Path() / entry.path().filename());
}
