/*
 * Finds the read-only data folder. It prefers an installed tree beside the running executable, and
 * otherwise uses the source tree's folder, compiled in as SORVANE_SOURCE_DATA_DIR.
 */
#include "platform/ProgramFiles.h"

#include <system_error>

namespace sorvane::platform {

std::filesystem::path ProgramDataFolder() {
  std::error_code error;
  // If the link cannot be read, the empty path makes ProgramDataFolderFor fall back to the source
  // folder.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return ProgramDataFolderFor(error ? std::filesystem::path() : self, SORVANE_SOURCE_DATA_DIR);
}

std::filesystem::path ProgramDataFolderFor(const std::filesystem::path& executable,
                                           const std::filesystem::path& sourceData) {
  if (executable.empty()) return sourceData;
  // SORVANE_INSTALLED_DATA_DIR: the data folder relative to the programs' folder.
  const std::filesystem::path installed = (executable.parent_path() / SORVANE_INSTALLED_DATA_DIR).lexically_normal();
  std::error_code error;
  // "dictionary.dat" marks an installed folder. An error while checking counts as the file being
  // absent.
  if (std::filesystem::is_regular_file(installed / "dictionary.dat", error)) return installed;
  return sourceData;
}

}  // namespace sorvane::platform
