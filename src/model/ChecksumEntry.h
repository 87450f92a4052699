#pragma once

#include <cstdint>
#include <string>

#include "model/DateTime.h"

namespace sorvane::model {

// A body checksum learned from a junk message (0 and -1 are never stored).
struct ChecksumEntry {
  int32_t checksum = 0;
  std::string from;     // first word of the sender address
  std::string subject;  // kept in memory only
  DateTime last;        // last match (or when it was added)
};

}  // namespace sorvane::model
