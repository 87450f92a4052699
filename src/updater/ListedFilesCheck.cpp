/*
 * Walks the records in list order and returns a message for the first problem found: a size
 * outside the allowed range or a missing SHA256 hash. A running total of the sizes also ends the
 * walk as soon as it passes kMaxListedBytes, so a long listing is refused without reading further.
 */
#include "updater/ListedFilesCheck.h"

#include <cstdint>

#include "common/TextUtil.h"
#include "updater/UpdateLimits.h"

namespace sorvane::updater {

using common::Format;

std::optional<std::string> CheckListedFiles(const UpdateFileList& records) {
  std::int64_t total = 0;
  for (const UpdateFileRecord& record : records) {
    if (record.size < 0 || record.size > kMaxFileSize) {
      return Format("Listed file '%s' has the size %d, outside 0 to %d bytes. Update aborting.", record.name.c_str(),
                    record.size, kMaxFileSize);
    }
    if (record.sha256.empty()) {
      return Format("Listed file '%s' has no valid SHA256 line. Update aborting.", record.name.c_str());
    }
    total += record.size;
    if (total > kMaxListedBytes) {
      return Format("The listed files add up to more than %lld bytes. Update aborting.",
                    static_cast<long long>(kMaxListedBytes));
    }
  }
  return std::nullopt;
}

}  // namespace sorvane::updater
