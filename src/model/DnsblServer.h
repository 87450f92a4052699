#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sorvane::model {

// One DNS blocklist zone with the statistics that order the queries.
struct DnsblServer {
  // End of the last query sent to this zone (a steady clock: only the time
  // since it counts).
  std::chrono::steady_clock::time_point lastQuery{};
  int32_t queries = 0;      // queries sent
  int32_t totalMs = 0;      // sum of their response times in milliseconds
  int32_t id = 0;           // serial number, one more for every zone added
  std::string zone;         // appended to the reversed address
  int enabled = 1;          // 0: not used
  int32_t listedCount = 0;  // queries that returned an answer
};

}  // namespace sorvane::model
