/*
 * Counts entries directly in `folder` (not in subfolders) whose file name contains ".tmp-".
 */
#include "store/TemporaryFiles.h"

#include <string>

namespace sorvane::test {

int TemporaryFiles(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++count;
  return count;
}

}  // namespace sorvane::test
