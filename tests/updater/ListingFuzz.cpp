// libFuzzer target: the listing's lines as a hostile server could send them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/ListingParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
    input.remove_prefix(line.size());
    (void)sorvane::updater::IsEndLine(line);
    std::optional<sorvane::updater::UpdateFileRecord> record = sorvane::updater::ParseFileLine(line);
    if (!record) continue;
    // A record always has a name, and the name never holds a quote.
    if (record->name.empty() || record->name.find('"') != std::string::npos) std::abort();
    (void)sorvane::updater::IsPlainFileName(record->name);
  }
  (void)sorvane::updater::ParseListingTime(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
