/*
 * Compares a file on disk with its listing record, cheapest check first, and returns the first
 * disagreement found.
 */
#include "updater/FileMatch.h"

#include "updater/FileChecksum.h"
#include "updater/FileOps.h"
#include "updater/Sha256.h"

namespace sorvane::updater {

FileMatch MatchFile(const std::filesystem::path& path, const UpdateFileRecord& record) {
  std::optional<FileFacts> facts = ExamineFile(path);
  if (!facts) return FileMatch::kUnreadable;
  if (facts->length != record.size) return FileMatch::kWrongSize;
  std::optional<std::int32_t> checksum = FileChecksumOf(path);
  if (!checksum) return FileMatch::kUnreadable;
  if (*checksum != record.checksum) return FileMatch::kWrongChecksum;
  // A record without a hash never matches, and no hash is computed for it.
  if (record.sha256.empty()) return FileMatch::kWrongSha256;
  std::optional<std::string> sha256 = Sha256HexOf(path);
  if (!sha256) return FileMatch::kUnreadable;
  if (*sha256 != record.sha256) return FileMatch::kWrongSha256;
  // The date is checked last, so a file whose content agrees but whose date is wrong or missing
  // reports kWrongDate.
  if (!record.date || facts->modified != *record.date) return FileMatch::kWrongDate;
  return FileMatch::kMatches;
}

}  // namespace sorvane::updater
