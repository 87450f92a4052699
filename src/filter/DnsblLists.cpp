// The blocklist zone list, the address statistics and "IP.log".
#include <atomic>

#include "common/TextUtil.h"
#include "filter/Dnsbl.h"
#include "filter/TextFile.h"

namespace sorvane::filter {

namespace {

// Serial numbers of zones, application-wide.
std::atomic<int32_t> lastZoneId{0};

}  // namespace

void AddDnsblServer(model::ListStore& store, const std::string& zone, int enabled) {
  std::string name = common::Trimmed(zone);
  if (name.empty()) return;
  model::DnsblServer server;
  // The atomic pre-increment gives each zone a distinct id, starting at 1, that RecordQuery uses
  // to find the zone again. Ids are not reused after ClearDnsblServers.
  server.id = ++lastZoneId;
  server.zone = std::move(name);
  server.enabled = enabled;
  // The zone added last comes first in the list.
  store.dnsblServers.insert(store.dnsblServers.begin(), std::move(server));
}

void ClearDnsblServers(model::ListStore& store) { store.dnsblServers.clear(); }

model::IpStat* FindIpStat(model::ListStore& store, const std::string& ip) {
  auto entry = store.ipStats.find(ip);
  return entry == store.ipStats.end() ? nullptr : &entry->second;
}

model::IpStat& RecordIpResult(model::ListStore& store, const std::string& ip, int listed) {
  // operator[] creates a default entry for a new address. Its checks and junkCount are not changed
  // here.
  model::IpStat& stat = store.ipStats[ip];
  stat.ip = ip;
  stat.listed = listed;
  stat.checkedAt = store.now();
  return stat;
}

bool WriteIpLog(const model::ListStore& store, const std::string& path) {
  std::string text;
  // The file follows the iteration order of ipStats and prints stat.ip as RecordIpResult stored
  // it.
  for (const auto& [ip, stat] : store.ipStats)
    text += common::Format("%-15s: %2d - %2d\r\n", stat.ip.c_str(), stat.checks, stat.junkCount);
  return ReplaceFile(path, text);
}

std::string DnsblQueryName(const std::string& ip, const std::string& zone) {
  unsigned octets[4] = {0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    octets[i] = static_cast<unsigned>(common::ParseLong(std::string_view(ip).substr(pos)));
    if (i == 3) break;
    const size_t dot = ip.find('.', pos);
    // With too few dots the rest stay 0: "10.1" gives "0.0.1.10.zone".
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return common::Format("%u.%u.%u.%u.%s", octets[3], octets[2], octets[1], octets[0], zone.c_str());
}

}  // namespace sorvane::filter
