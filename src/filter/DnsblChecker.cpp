#include <algorithm>
#include <climits>

#include "filter/Dnsbl.h"

namespace sorvane::filter {

using std::chrono::steady_clock;

namespace {

constexpr size_t kMaxZonesPerCheck = 20;
// An address's answer is kept this long (in days, as the store's clock).
constexpr double kCacheDays = 15.0 / (24 * 60);
// A zone slower than this on average is backed off ...
constexpr long kSlowZoneMs = 1500;
// ... for this many seconds per millisecond of its average.
constexpr double kBackOffSecondsPerMs = 0.06;
constexpr const char* kListedAnswer = "127.0.0.2";

}  // namespace

DnsblChecker::DnsblChecker(model::ListStore& store, Resolver& resolver)
    : DnsblChecker(store, resolver, [] { return steady_clock::now(); }) {}

DnsblChecker::DnsblChecker(model::ListStore& store, Resolver& resolver, Clock clock)
    : store_(store), resolver_(resolver), clock_(std::move(clock)) {}

std::vector<DnsblChecker::Planned> DnsblChecker::QueryOrder(steady_clock::time_point now) const {
  struct Candidate {
    long averageMs;  // -1: never asked
    Planned zone;
  };
  std::vector<Candidate> order;
  for (const model::DnsblServer& server : store_.dnsblServers) {
    if (order.size() >= kMaxZonesPerCheck) break;
    if (!server.enabled) continue;
    const long average = server.queries > 0 ? server.totalMs / server.queries : -1;
    if (average > kSlowZoneMs) {
      const double idleSeconds = std::chrono::duration<double>(now - server.lastQuery).count();
      if (idleSeconds < average * kBackOffSecondsPerMs) continue;
    }
    // Ahead of every zone at least as slow: among equals the later zone of
    // the list goes first.
    auto at = std::find_if(order.begin(), order.end(),
                           [average](const Candidate& other) { return other.averageMs >= average; });
    order.insert(at, Candidate{average, Planned{server.id, server.zone}});
  }
  std::vector<Planned> zones;
  for (Candidate& candidate : order) zones.push_back(std::move(candidate.zone));
  return zones;
}

void DnsblChecker::RecordQuery(int32_t id, steady_clock::time_point start, steady_clock::time_point end,
                               bool answered) {
  // The zone may have gone while the query waited.
  auto server = std::find_if(store_.dnsblServers.begin(), store_.dnsblServers.end(),
                             [id](const model::DnsblServer& s) { return s.id == id; });
  if (server == store_.dnsblServers.end()) return;
  const long long elapsed =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
  const int32_t ms = static_cast<int32_t>(std::min<long long>(elapsed, INT32_MAX / 2));
  // Halving both keeps the average when the sums would overflow.
  if (server->totalMs > INT32_MAX - ms || server->queries == INT32_MAX) {
    server->totalMs /= 2;
    server->queries = (server->queries + 1) / 2;
  }
  server->totalMs += ms;
  ++server->queries;
  server->lastQuery = end;
  if (answered) ++server->listedCount;
}

int DnsblChecker::DnsblCheck(const std::string& ip) {
  if (ip.empty()) return 0;
  std::vector<Planned> zones;
  {
    auto lock = store_.Lock();
    if (const model::IpStat* stat = FindIpStat(store_, ip);
        stat != nullptr && !stat->checkedAt.IsNull() && stat->checkedAt.days + kCacheDays > store_.now().days) {
      return stat->listed;
    }
    zones = QueryOrder(clock_());
  }
  for (const Planned& zone : zones) {
    const steady_clock::time_point start = clock_();
    const Resolver::Reply reply = resolver_.QueryA(DnsblQueryName(ip, zone.zone));
    const steady_clock::time_point end = clock_();
    const bool answered = reply.result == Resolver::Result::Answer;
    auto lock = store_.Lock();
    RecordQuery(zone.id, start, end, answered);
    // Other answers (127.0.0.4, ...) are not taken as a listing.
    if (answered && reply.address == kListedAnswer) {
      ++RecordIpResult(store_, ip, 1).junkCount;
      return 1;
    }
  }
  auto lock = store_.Lock();
  RecordIpResult(store_, ip, 0);
  return 0;
}

}  // namespace sorvane::filter
