#pragma once

#include <filesystem>
#include <ostream>

namespace orx {

// The folder of the demo's data that came with this program: <exe dir>/../share/orxterm/demo where it
// is installed (also in an unpacked package), <exe dir>/../demo in the build tree. Found from the
// running executable, so an installed tree can be moved. When neither holds USR.SCR, the installed
// place, so that a complaint names where it was looked for.
std::filesystem::path demoDataFolder();

// Makes `target` a data folder: creates it (or fills an existing one) with USR.SCR and the sample
// records (*.DAT, *.HST, *.INV) of `demoSource`, and tells on `out` what it wrote and how to start.
// An existing folder may hold other files, but no file is ever overwritten: when one of the names is
// taken, nothing is written. Returns the exit status: 0 done, 2 the target cannot be used (a name is
// taken, it is not a folder, it cannot be made), 1 the demo data is missing or a copy failed (what was
// copied is taken back).
int initDataFolder(const std::filesystem::path& target, const std::filesystem::path& demoSource, std::ostream& out,
                   std::ostream& err);

// After a run in a folder without a title picture: one line on `err` that points to --init.
void adviseInitWhenNoTitle(const std::filesystem::path& folder, std::ostream& err);

}  // namespace orx
