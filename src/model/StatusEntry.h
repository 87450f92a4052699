#pragma once

#include <string>

namespace sorvane::model {

// The saved state of one message seen on a server, keyed by its unique id.
struct StatusEntry {
  std::string flags;  // status letters, see StatusFlags
  std::string key;    // the message's uid
  std::string date;   // day of the last update, as FormatShortDate writes it
};

}  // namespace sorvane::model
