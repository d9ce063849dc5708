#pragma once

#include <filesystem>
#include <string>

// The Linux build's folder, named by $TESSARIN_LINUX_BUILD (scripts/windows-tests.sh sets it):
// the Windows build packs no kit, so the tests read the Linux build's.
std::string LinuxBuildFolder();
// The packed demo kit there (kits/demo).
std::filesystem::path DemoKitFolder();
