// The blocklist check with a scripted resolver and a hand-moved clock.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "filter/Dnsbl.h"
#include "model/ListDate.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace sorvane::filter {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The zone of a query name: what follows the four octets.
std::string ZoneOf(const std::string& name) {
  size_t pos = 0;
  for (int octet = 0; octet < 4; ++octet) pos = name.find('.', pos) + 1;
  return name.substr(pos);
}

// Answers from a table by query name (NXDOMAIN for names not in it); each
// query moves the clock on by the zone's response time.
class ScriptedResolver : public Resolver {
 public:
  Reply QueryA(const std::string& name) override {
    asked.push_back(name);
    if (onQuery) onQuery();
    const std::string zone = ZoneOf(name);
    *now += delays.count(zone) ? delays[zone] : milliseconds(10);
    auto reply = replies.find(name);
    if (reply == replies.end()) return {Result::NameNotFound, ""};
    return reply->second;
  }
  std::map<std::string, Reply> replies;
  std::map<std::string, milliseconds> delays;  // by zone
  std::vector<std::string> asked;
  std::function<void()> onQuery;
  steady_clock::time_point* now = nullptr;
};

class DnsblTest : public ::testing::Test {
 protected:
  DnsblTest() : checker(store, resolver, [this] { return clockNow; }) {
    resolver.now = &clockNow;
    store.now = [this] { return dateNow; };
  }

  // Zones in list order (the front of the list first).
  void Zones(const std::vector<std::string>& zones) {
    for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone) AddDnsblServer(store, *zone, 1);
  }
  model::DnsblServer& Zone(const std::string& name) {
    for (model::DnsblServer& server : store.dnsblServers)
      if (server.zone == name) return server;
    throw std::runtime_error("no zone " + name);
  }
  // Past statistics: an average response time and the last query.
  void Measured(const std::string& name, int averageMs, seconds ago) {
    Zone(name).queries = 4;
    Zone(name).totalMs = 4 * averageMs;
    Zone(name).lastQuery = clockNow - ago;
  }
  // The zones asked for the last checks, in order.
  std::vector<std::string> AskedZones() {
    std::vector<std::string> zones;
    for (const std::string& name : resolver.asked) zones.push_back(ZoneOf(name));
    resolver.asked.clear();
    return zones;
  }

  model::ListStore store;
  ScriptedResolver resolver;
  steady_clock::time_point clockNow = steady_clock::time_point() + std::chrono::hours(1000);
  model::DateTime dateNow = model::MakeDateTime({2025, 3, 10, 12, 0, 0});
  DnsblChecker checker;
};

TEST_F(DnsblTest, QueryNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.99", "99.2.0.192.z.example"},
      {"10.1.2.3", "3.2.1.10.z.example"},  // private ranges are asked like any other
      {"10.1.2", "0.2.1.10.z.example"},    // a missing part counts 0
      {"1.2.3.4.5", "4.3.2.1.z.example"},
      {"010.001.2.3", "3.2.1.10.z.example"},
  };
  for (const auto& [ip, name] : cases) EXPECT_EQ(DnsblQueryName(ip, "z.example"), name) << ip;
}

TEST_F(DnsblTest, ZoneOrder) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      // A zone never asked goes first; later zones first among equals.
      {"new before measured",
       [&] {
         Measured("a", 100, seconds(5));
         Measured("c", 50, seconds(5));
       },
       {"b", "c", "a"}},
      {"never asked: later first", [] {}, {"c", "b", "a"}},
      {"fastest first",
       [&] {
         Measured("a", 300, seconds(1));
         Measured("b", 20, seconds(1));
         Measured("c", 100, seconds(1));
       },
       {"b", "c", "a"}},
      {"equal averages: later first",
       [&] {
         Measured("a", 50, seconds(1));
         Measured("b", 50, seconds(1));
         Measured("c", 50, seconds(1));
       },
       {"c", "b", "a"}},
      // 2000 ms on average: 120 s of back-off.
      {"slow zone backed off",
       [&] {
         Measured("a", 2000, seconds(60));
         Measured("b", 10, seconds(1));
         Measured("c", 10, seconds(1));
       },
       {"c", "b"}},
      {"slow zone tried again",
       [&] {
         Measured("a", 2000, seconds(121));
         Measured("b", 10, seconds(1));
         Measured("c", 10, seconds(1));
       },
       {"c", "b", "a"}},
      {"1500 ms is not slow",
       [&] {
         Measured("a", 1500, seconds(0));
         Measured("b", 10, seconds(1));
         Measured("c", 10, seconds(1));
       },
       {"c", "b", "a"}},
      {"disabled zone", [&] { Zone("b").enabled = 0; }, {"c", "a"}},
  };
  int address = 1;
  for (const Case& c : cases) {
    ClearDnsblServers(store);
    Zones({"a", "b", "c"});
    c.setUp();
    // A fresh address each time: an unlisted one is remembered.
    EXPECT_EQ(checker.DnsblCheck("10.0." + std::to_string(address++) + ".9"), 0) << c.name;
    EXPECT_EQ(AskedZones(), c.asked) << c.name;
  }
}

TEST_F(DnsblTest, AtMostTwentyZones) {
  for (int i = 0; i < 25; ++i) AddDnsblServer(store, "z" + std::to_string(i), 1);
  checker.DnsblCheck("10.0.0.9");
  EXPECT_EQ(resolver.asked.size(), 20u);
}

TEST_F(DnsblTest, OnlyTheListedAnswerLists) {
  Zones({"first", "second", "third"});
  // Never asked yet: the last zone of the list is asked first.
  resolver.replies["9.2.0.192.third"] = {Resolver::Result::Answer, "127.0.0.4"};
  resolver.replies["9.2.0.192.second"] = {Resolver::Result::OtherError, ""};
  resolver.replies["9.2.0.192.first"] = {Resolver::Result::Answer, "127.0.0.2"};
  resolver.delays["third"] = milliseconds(40);

  EXPECT_EQ(checker.DnsblCheck("192.0.2.9"), 1);
  EXPECT_EQ(AskedZones(), (std::vector<std::string>{"third", "second", "first"}));
  const model::IpStat* stat = FindIpStat(store, "192.0.2.9");
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(stat->listed, 1);
  EXPECT_EQ(stat->junkCount, 1);
  EXPECT_EQ(stat->checkedAt.days, dateNow.days);
  // Every query is timed; every answer counts, listing or not.
  EXPECT_EQ(Zone("third").queries, 1);
  EXPECT_EQ(Zone("third").totalMs, 40);
  EXPECT_EQ(Zone("third").listedCount, 1);
  EXPECT_EQ(Zone("third").lastQuery, clockNow - milliseconds(20));
  EXPECT_EQ(Zone("second").listedCount, 0);
  EXPECT_EQ(Zone("first").listedCount, 1);

  // Not listed anywhere (NXDOMAIN everywhere): recorded as 0.
  EXPECT_EQ(checker.DnsblCheck("192.0.2.10"), 0);
  EXPECT_EQ(FindIpStat(store, "192.0.2.10")->listed, 0);
  EXPECT_EQ(FindIpStat(store, "192.0.2.10")->junkCount, 0);
  EXPECT_EQ(checker.DnsblCheck(""), 0);
}

TEST_F(DnsblTest, AnswersAreKeptForFifteenMinutes) {
  Zones({"bl"});
  resolver.replies["9.2.0.192.bl"] = {Resolver::Result::Answer, "127.0.0.2"};
  EXPECT_EQ(checker.DnsblCheck("192.0.2.9"), 1);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.10"), 0);
  EXPECT_EQ(resolver.asked.size(), 2u);

  dateNow.days += 14.0 / (24 * 60);
  resolver.replies.clear();
  EXPECT_EQ(checker.DnsblCheck("192.0.2.9"), 1);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.10"), 0);
  EXPECT_EQ(resolver.asked.size(), 2u);
  EXPECT_EQ(FindIpStat(store, "192.0.2.9")->junkCount, 1);

  dateNow.days += 2.0 / (24 * 60);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.9"), 0);  // no longer listed
  EXPECT_EQ(resolver.asked.size(), 3u);
}

TEST_F(DnsblTest, TheStoreIsFreeWhileAQueryWaits) {
  Zones({"bl"});
  bool storeFree = false;
  resolver.onQuery = [&] {
    // Another thread takes the store while the query is out.
    auto other = std::async(std::launch::async, [&] {
      auto lock = store.Lock();
      ClearDnsblServers(store);  // the options dialog drops the zone meanwhile
      return true;
    });
    storeFree = other.wait_for(seconds(10)) == std::future_status::ready;
  };
  EXPECT_EQ(checker.DnsblCheck("192.0.2.9"), 0);
  EXPECT_TRUE(storeFree);
  EXPECT_TRUE(store.dnsblServers.empty());
}

TEST_F(DnsblTest, ZoneAndAddressLists) {
  AddDnsblServer(store, "  one.example \t", 1);
  AddDnsblServer(store, "   ", 1);
  AddDnsblServer(store, "two.example", 0);
  ASSERT_EQ(store.dnsblServers.size(), 2u);
  EXPECT_EQ(store.dnsblServers[0].zone, "two.example");
  EXPECT_EQ(store.dnsblServers[0].enabled, 0);
  EXPECT_EQ(store.dnsblServers[1].zone, "one.example");
  EXPECT_GT(store.dnsblServers[0].id, store.dnsblServers[1].id);
  EXPECT_EQ(store.dnsblServers[0].queries, 0);
  ClearDnsblServers(store);
  EXPECT_TRUE(store.dnsblServers.empty());

  RecordIpResult(store, "9.1.1.1", 0);
  ++RecordIpResult(store, "10.1.2.3", 1).junkCount;
  RecordIpResult(store, "10.0.0.2", 0);
  EXPECT_EQ(FindIpStat(store, "10.1.2.3")->listed, 1);
  EXPECT_EQ(FindIpStat(store, "10.1.2"), nullptr);
  RecordIpResult(store, "10.1.2.3", 0);
  EXPECT_EQ(FindIpStat(store, "10.1.2.3")->junkCount, 1);

  test::ScratchFolder folder;
  ASSERT_TRUE(WriteIpLog(store, (folder / "IP.log").string()));
  // In byte order of the address text.
  EXPECT_EQ(test::ReadFile(folder / "IP.log"),
            "10.0.0.2       :  0 -  0\r\n"
            "10.1.2.3       :  0 -  1\r\n"
            "9.1.1.1        :  0 -  0\r\n");
  EXPECT_FALSE(WriteIpLog(store, (folder / "missing/IP.log").string()));
}

}  // namespace
}  // namespace sorvane::filter
