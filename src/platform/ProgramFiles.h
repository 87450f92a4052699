#pragma once

#include <filesystem>

namespace sorvane::platform {

// The folder of the installation's read-only data: the dictionaries and the
// demo mailbox. In an installed tree it is "share/sorvane-voravovi" beside
// the programs' "bin" folder; a program run from its build tree uses the
// data folder of the sources it was built from.
std::filesystem::path ProgramDataFolder();

// The same for the program at `executable`: the installed data folder when
// it holds "dictionary.dat", else `sourceData`.
std::filesystem::path ProgramDataFolderFor(const std::filesystem::path& executable,
                                           const std::filesystem::path& sourceData);

}  // namespace sorvane::platform
