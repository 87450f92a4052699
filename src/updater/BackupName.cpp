/*
 * Builds backup file names from a name's base and a counter. BackupNamer tries successive counter
 * values until the taken callback returns false for one.
 */
#include "updater/BackupName.h"

#include "common/TextUtil.h"

namespace sorvane::updater {

std::string BackupBase(std::string_view name) {
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string BackupCandidate(std::string_view base, int counter) {
  std::string text(base);
  if (counter == 0) return text + ".old";
  if (counter < 10) return common::Format("%s.ol%d", text.c_str(), counter);
  return common::Format("%s.o%d", text.c_str(), counter);
}

std::string BackupNamer::Next(std::string_view name) {
  std::string base = BackupBase(name);
  for (;;) {
    // The counter is raised before use, so the first call tries 0 (".old"). Example: base "app"
    // with "app.old" taken tries "app.ol1" next.
    ++counter_;
    std::string candidate = BackupCandidate(base, counter_);
    if (!taken_(candidate)) return candidate;
  }
}

}  // namespace sorvane::updater
