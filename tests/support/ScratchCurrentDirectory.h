#pragma once

#include "tests/support/ScratchDirectory.h"

#include <filesystem>
#include <string>

// A scratch folder (ScratchDirectory.h) that is the current directory for the test's life; the
// previous one is put back before the folder goes. The windows' tests keep their kit there.
class CScratchCurrentDirectory {
public:
    explicit CScratchCurrentDirectory(const std::string& name);
    ~CScratchCurrentDirectory();
    CScratchCurrentDirectory(const CScratchCurrentDirectory&) = delete;
    CScratchCurrentDirectory& operator=(const CScratchCurrentDirectory&) = delete;
    const std::filesystem::path& Path() const { return m_scratch.Path(); }
    // Copies every file of `folder` (a packed kit) in.
    void CopyFilesOf(const std::filesystem::path& folder);

private:
    std::filesystem::path m_previous;
    CScratchDirectory m_scratch;
};
