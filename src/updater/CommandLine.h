#pragma once

#include <string>
#include <vector>

namespace sorvane::updater {

struct UpdaterFlags {
  bool verbose = false;      // "-verbose": the progress dialog, kept open at the end
  bool loadInstall = false;  // "-loadinstall": install as soon as files are ready
  bool selfUpdate = false;   // "-SelfUpdate": this is the copy that replaces the updater
};

// Reads the arguments (without the program name): each one, without one
// leading "-" or "/" and in any letter case, is compared with the three
// words; anything else is ignored.
UpdaterFlags ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace sorvane::updater
