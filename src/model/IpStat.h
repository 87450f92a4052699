#pragma once

#include <cstdint>
#include <string>

#include "model/DateTime.h"

namespace sorvane::model {

// Statistics of one relay address seen in Received lines.
struct IpStat {
  std::string ip;
  int32_t checks = 0;     // written to IP.log; never changed
  int32_t junkCount = 0;  // positive blocklist answers and junk marks of messages it relayed
  int listed = 0;         // cached result of the last blocklist check
  DateTime checkedAt;
};

}  // namespace sorvane::model
