// The blocklist check and the c-ares resolver against a real rbldnsd on
// loopback, with silent and closed ports for the zones that do not answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "filter/Classifier.h"
#include "filter/Dnsbl.h"
#include "filter/RbldnsdServer.h"
#include "platform/CaresResolver.h"
#include "support/FetchedMessage.h"

namespace sorvane::filter {
namespace {

using platform::CaresResolver;
using Result = Resolver::Result;

// bl.test lists 192.0.2.99 and .98 (127.0.0.2) and answers 127.0.0.4 for 192.0.2.4;
// other.test lists 192.0.2.4.
const std::map<std::string, std::string> kZones = {
    {"bl.test", ":127.0.0.2:Listed\n192.0.2.99\n192.0.2.98\n192.0.2.4 :127.0.0.4:Other code\n"},
    {"other.test", ":127.0.0.2:Listed\n192.0.2.4\n"},
};

// Sends each zone's queries to its own resolver, the rest to the default one.
class ZoneRouter : public Resolver {
 public:
  explicit ZoneRouter(Resolver& fallback) : fallback_(fallback) {}
  void Route(const std::string& zone, Resolver& resolver) { routes_[zone] = &resolver; }
  Reply QueryA(const std::string& name) override {
    for (const auto& [zone, resolver] : routes_) {
      if (name.size() > zone.size() && name.compare(name.size() - zone.size(), zone.size(), zone) == 0)
        return resolver->QueryA(name);
    }
    return fallback_.QueryA(name);
  }

 private:
  Resolver& fallback_;
  std::map<std::string, Resolver*> routes_;
};

class DnsblServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = test::RbldnsdServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(server.Start(kZones)) << server.error();
    resolver = std::make_unique<CaresResolver>(server.address(), 2000);
  }
  // Zones in list order (the front of the list first).
  void Zones(const std::vector<std::string>& zones) {
    for (auto zone = zones.rbegin(); zone != zones.rend(); ++zone) AddDnsblServer(store, *zone, 1);
  }
  const model::DnsblServer& Zone(const std::string& name) {
    for (const model::DnsblServer& server : store.dnsblServers)
      if (server.zone == name) return server;
    throw std::runtime_error("no zone " + name);
  }

  test::RbldnsdServer server;
  std::unique_ptr<CaresResolver> resolver;
  model::ListStore store;
};

TEST_F(DnsblServerTest, ResolverTellsTheAnswersApart) {
  struct Case {
    const char* name;
    Result result;
    const char* address;
  };
  const Case cases[] = {
      {"99.2.0.192.bl.test", Result::Answer, "127.0.0.2"},
      {"4.2.0.192.bl.test", Result::Answer, "127.0.0.4"},
      {"5.2.0.192.bl.test", Result::NameNotFound, ""},
      {"99.2.0.192.unserved.test", Result::OtherError, ""},  // refused
  };
  for (const Case& c : cases) {
    const Resolver::Reply reply = resolver->QueryA(c.name);
    EXPECT_EQ(reply.result, c.result) << c.name << ": " << resolver->lastError();
    EXPECT_EQ(reply.address, c.address) << c.name;
  }
}

TEST_F(DnsblServerTest, ServerNamedByTheEnvironment) {
  ::setenv(CaresResolver::kServerVariable, server.address().c_str(), 1);
  CaresResolver fromEnvironment;
  ::unsetenv(CaresResolver::kServerVariable);
  EXPECT_EQ(fromEnvironment.server(), server.address());
  EXPECT_EQ(fromEnvironment.QueryA("99.2.0.192.bl.test").address, "127.0.0.2");

  CaresResolver malformed("not a server", 500);
  EXPECT_EQ(malformed.QueryA("99.2.0.192.bl.test").result, Result::OtherError);
  EXPECT_NE(malformed.lastError().find("not a server"), std::string::npos) << malformed.lastError();
}

TEST_F(DnsblServerTest, ListedUnlistedAndOtherAnswers) {
  Zones({"other.test", "bl.test"});
  DnsblChecker checker(store, *resolver);
  // Never asked before: bl.test, later in the list, goes first; its answer
  // 127.0.0.4 is no listing, so other.test is asked and lists the address.
  EXPECT_EQ(checker.DnsblCheck("192.0.2.4"), 1);
  EXPECT_EQ(Zone("bl.test").queries, 1);
  EXPECT_EQ(Zone("bl.test").listedCount, 1);
  EXPECT_EQ(Zone("other.test").queries, 1);
  EXPECT_EQ(Zone("other.test").listedCount, 1);
  EXPECT_EQ(FindIpStat(store, "192.0.2.4")->junkCount, 1);

  EXPECT_EQ(checker.DnsblCheck("192.0.2.99"), 1);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.5"), 0);  // NXDOMAIN in both zones
  EXPECT_EQ(FindIpStat(store, "192.0.2.5")->listed, 0);
  const int asked = Zone("bl.test").queries + Zone("other.test").queries;

  // Within 15 minutes nothing is asked again.
  EXPECT_EQ(checker.DnsblCheck("192.0.2.99"), 1);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.5"), 0);
  EXPECT_EQ(Zone("bl.test").queries + Zone("other.test").queries, asked);
  const model::DateTime later = store.now();
  store.now = [later] { return model::DateTime{later.days + 16.0 / (24 * 60), later.status}; };
  EXPECT_EQ(checker.DnsblCheck("192.0.2.5"), 0);
  EXPECT_EQ(Zone("bl.test").queries + Zone("other.test").queries, asked + 2);
}

TEST_F(DnsblServerTest, SlowZonesGoLastAndVerySlowOnesWait) {
  // "slow.test" never answers within its 400 ms; "dead.test" never within
  // 1600 ms, which is beyond the 1500 ms that earn a back-off.
  test::SilentUdpPort silent;
  CaresResolver slow(silent.address(), 400);
  CaresResolver dead(silent.address(), 1600);
  ZoneRouter router(*resolver);
  router.Route("slow.test", slow);
  router.Route("dead.test", dead);
  Zones({"bl.test", "slow.test", "dead.test"});
  DnsblChecker checker(store, router);

  // Nothing measured yet: the list is asked from its end.
  EXPECT_EQ(checker.DnsblCheck("192.0.2.99"), 1);
  EXPECT_EQ(Zone("dead.test").queries, 1);
  EXPECT_EQ(Zone("slow.test").queries, 1);
  EXPECT_EQ(Zone("bl.test").queries, 1);
  EXPECT_GE(Zone("dead.test").totalMs, 1500);
  EXPECT_GE(Zone("slow.test").totalMs, 400);

  // Now the fast zone goes first and lists the address; the dead one waits
  // its turn (1600 ms x 0.06 = 96 s).
  EXPECT_EQ(checker.DnsblCheck("192.0.2.98"), 1);
  EXPECT_EQ(Zone("bl.test").queries, 2);
  EXPECT_EQ(Zone("slow.test").queries, 1);
  EXPECT_EQ(Zone("dead.test").queries, 1);

  // Not listed by the fast zone (127.0.0.4): the slow zone is asked too.
  EXPECT_EQ(checker.DnsblCheck("192.0.2.4"), 0);
  EXPECT_EQ(Zone("bl.test").queries, 3);
  EXPECT_EQ(Zone("slow.test").queries, 2);
  EXPECT_EQ(Zone("dead.test").queries, 1);
  EXPECT_EQ(Zone("slow.test").listedCount, 0);
}

TEST_F(DnsblServerTest, ResolverDownMeansNotListed) {
  CaresResolver down("127.0.0.1:" + std::to_string(test::FreeUdpPort()), 2000);
  EXPECT_EQ(down.QueryA("99.2.0.192.bl.test").result, Result::OtherError);
  Zones({"bl.test", "other.test"});
  DnsblChecker checker(store, down);
  EXPECT_EQ(checker.DnsblCheck("192.0.2.99"), 0);
  EXPECT_EQ(Zone("bl.test").queries, 1);
  EXPECT_EQ(Zone("other.test").queries, 1);
  EXPECT_EQ(Zone("bl.test").listedCount, 0);
  EXPECT_EQ(FindIpStat(store, "192.0.2.99")->listed, 0);
}

TEST_F(DnsblServerTest, TheEngineMarksAListedRelay) {
  Zones({"bl.test"});
  DnsblChecker checker(store, *resolver);
  Classifier classifier(store, FilterServices{nullptr, nullptr, &checker});
  auto lock = store.Lock();
  model::MailMessage& message =
      test::AddFetchedMessage(store, "u1",
                              "Received: from mx.example.org (mx.example.org [198.51.100.20])\n"
                              "Received: from unknown (HELO pc) ([192.0.2.99])\n"
                              "From: Ann <ann.lee@example.com>\nSubject: Hello\n\nJust plain text.\n");
  int steps = 0;
  while (classifier.ClassifyStep(&message, lock) != 0 && steps < 20) ++steps;
  EXPECT_EQ(message.category, "DNSBL");
  EXPECT_EQ(message.reason, "DNSBL");
  EXPECT_EQ(message.junkTag, 1);
  ASSERT_NE(FindIpStat(store, "192.0.2.99"), nullptr);
  EXPECT_EQ(FindIpStat(store, "192.0.2.99")->listed, 1);
}

}  // namespace
}  // namespace sorvane::filter
