#pragma once

#include <filesystem>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

enum class FileMatch {
  kUnreadable,     // missing, not a regular file, or does not open
  kWrongSize,
  kWrongChecksum,
  kWrongDate,      // includes a record without a valid date
  kMatches,        // length, checksum and modification time (to the second) agree
};

// How the file at `path` compares with what the listing says of it. The
// checksum is only worked out when the length agrees.
FileMatch MatchFile(const std::filesystem::path& path, const UpdateFileRecord& record);

}  // namespace sorvane::updater
