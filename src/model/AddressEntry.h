#pragma once

#include <cstdint>
#include <string>

#include "model/DateTime.h"

namespace sorvane::model {

// One entry of an address or URL list, or of a message's relay addresses.
struct AddressEntry {
  std::string text;  // address, pattern, URL or dotted IP address; lower case
  std::string name;  // display column
  int32_t count = 0;
  DateTime added;
  DateTime last;
  // Position key of a listed entry: a larger rank is nearer the front.
  uint64_t rank = 0;
};

}  // namespace sorvane::model
