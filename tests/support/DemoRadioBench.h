#pragma once

// The bench of the windows' whole-upgrade tests: the demo radio (sim/profiles/demo.json) on
// the in-process simulated platform (virtual clock), entering bootstrap mode by itself when
// the PC sets the bootstrap rate, and the packed demo kit in a scratch folder that is the
// current one (the window reads its kit there). The workflow's flags start and end at 0.
#include "sim/SimPlatform.h"
#include "sim/model/SimRig.h"
#include "tests/support/ScratchCurrentDirectory.h"

#include <filesystem>

class CDemoRadioBench {
public:
    // `sourceDir`: the source tree (its profiles); `kit`: the packed demo kit's folder.
    CDemoRadioBench(const std::filesystem::path& sourceDir, const std::filesystem::path& kit);
    ~CDemoRadioBench();
    CDemoRadioBench(const CDemoRadioBench&) = delete;
    CDemoRadioBench& operator=(const CDemoRadioBench&) = delete;

    CSimPlatformScope scope;
    CScratchCurrentDirectory scratch;
    CSimRadioRig rig;
};
