#pragma once

#include <filesystem>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

enum class FileMatch {
  kUnreadable,  // missing, not a regular file, or does not open
  kWrongSize,
  kWrongChecksum,
  kWrongSha256,  // includes a record without a listed hash
  kWrongDate,    // includes a record without a valid date
  kMatches,      // length, checksum, SHA-256 and modification time (to the second) agree
};

// How the file at `path` compares with what the listing says of it, in the
// order above. Each digest is only worked out when what comes before agrees.
FileMatch MatchFile(const std::filesystem::path& path, const UpdateFileRecord& record);

}  // namespace sorvane::updater
