// The codeplug tests' fixture, reading the packed kits of the Linux build (the Windows build
// packs none): its folder comes from the environment under Wine.
#include "LinuxBuild.h"

#define TESSARIN_BUILD_DIR LinuxBuildFolder()
#include "tests/upgrade_codeplug/UpgradeFixture.cpp"
