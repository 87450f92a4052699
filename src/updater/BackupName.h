#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::updater {

// The part of a name before its last "."; a name without "." is its own base.
std::string BackupBase(std::string_view name);

// The backup name for one value of the counter: 0 gives base + ".old", 1 to 9
// base + ".ol1" .. ".ol9", 10 and above base + ".o10", ".o11", ...
std::string BackupCandidate(std::string_view base, int counter);

// Hands out the backup names of one installation run. The counter starts at
// -1 and runs on across files: it is never reset between them.
class BackupNamer {
 public:
  // taken(name): the name cannot be used (a file by that name opens).
  explicit BackupNamer(std::function<bool(const std::string& name)> taken) : taken_(std::move(taken)) {}

  // The first candidate for `name`, from the next counter value on, that is
  // not taken.
  std::string Next(std::string_view name);

 private:
  std::function<bool(const std::string&)> taken_;
  int counter_ = -1;
};

}  // namespace sorvane::updater
