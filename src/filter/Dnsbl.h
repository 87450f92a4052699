#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "filter/FilterServices.h"
#include "filter/Resolver.h"
#include "model/DnsblServer.h"
#include "model/IpStat.h"
#include "model/ListStore.h"

namespace sorvane::filter {

// Zone and address lists. Callers hold the store lock.

// Puts a zone (trimmed) at the front of the zone list with zero statistics
// and the next serial number; an empty zone is ignored.
void AddDnsblServer(model::ListStore& store, const std::string& zone, int enabled);
// Empties the zone list.
void ClearDnsblServers(model::ListStore& store);
// The statistics of an address (exact text), or null.
model::IpStat* FindIpStat(model::ListStore& store, const std::string& ip);
// Finds or creates the entry of an address (a new one counts nothing yet)
// and records a check's result now.
model::IpStat& RecordIpResult(model::ListStore& store, const std::string& ip, int listed);
// Writes "IP.log": one line "%-15s: %2d - %2d" with the address, its checks
// and its junk count per entry, in address order, CR LF after each. The file
// is replaced as a whole; false when it could not be written.
bool WriteIpLog(const model::ListStore& store, const std::string& path = "IP.log");

// The blocklist query name of an address in a zone: the four octets reversed
// ("99.2.0.192.zone" for 192.0.2.99), each read as a decimal number from the
// text and after each of the first three dots (a missing one counts 0).
std::string DnsblQueryName(const std::string& ip, const std::string& zone);

// The DNS blocklist test of the engine. An address's answer is kept for 15
// minutes; the zones are asked fastest first (zones never asked before
// first of all), and a zone averaging more than 1500 ms waits 0.06 s per
// millisecond of its average before it is asked again. Only 127.0.0.2
// lists an address. The store lock is taken briefly before and after each
// query and never held while one waits.
class DnsblChecker : public BlocklistCheck {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  DnsblChecker(model::ListStore& store, Resolver& resolver);
  // For tests: the clock that times the queries and the back-off.
  DnsblChecker(model::ListStore& store, Resolver& resolver, Clock clock);

  // 1 when a zone lists the address, else 0 (also for an empty address).
  // Called without the store lock.
  int DnsblCheck(const std::string& ip) override;

 private:
  struct Planned {
    int32_t id;
    std::string zone;
  };
  std::vector<Planned> QueryOrder(std::chrono::steady_clock::time_point now) const;
  void RecordQuery(int32_t id, std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end,
                   bool answered);

  model::ListStore& store_;
  Resolver& resolver_;
  Clock clock_;
};

}  // namespace sorvane::filter
