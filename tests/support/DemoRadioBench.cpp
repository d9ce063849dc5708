#include "tests/support/DemoRadioBench.h"

#include "app/WorkflowFlags.h"
#include "files/ProductLine.h"
#include "link/LinkFlags.h"
#include "sim/model/RadioProfile.h"

CDemoRadioBench::CDemoRadioBench(const std::filesystem::path& sourceDir, const std::filesystem::path& kit)
    : scratch("upgrade"), rig(scope.Platform(), LoadRadioProfile((sourceDir / "sim/profiles/demo.json").string()))
{
    ResetWorkflowFlags();
    // A calendar time whose identity mark is not the 0 the radio holds.
    scope.Platform().SetCalendarStart(1'700'000'042);
    // The technician's hands: the radio enters bootstrap mode when the PC sets the bootstrap rate.
    rig.Radio().SetAutoBootstrap(true);
    scratch.CopyFilesOf(kit);
}

CDemoRadioBench::~CDemoRadioBench()
{
    ResetWorkflowFlags();
    SetProductLineNumber(kUnmatchedProductLine);
}
