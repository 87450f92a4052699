#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/MailDriver.h"
#include "app/StatusRelay.h"
#include "cli/ConsoleUi.h"
#include "integration/EventLoop.h"
#include "integration/ScriptedServer.h"
#include "integration/TestMail.h"
#include "support/ChildProcess.h"

namespace sorvane::integration {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kMissingModule = "Message: Hotmail Module not installed. Download and install it?";

// Whether the process runs. The proxy is started detached, so it ends as a
// child of init, which in a container may never reap it: a zombie has ended.
bool ProcessRuns(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t name = text.rfind(')');  // the state follows the program name in parentheses
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] != 'Z';
}

// The mail driver with a stand-in webmail proxy installed in a program folder
// of its own, listening on a free port. The user interface is the command
// line's, which answers every question No.
class WebmailProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = fs::temp_directory_path() / ("webmail-proxy-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    settings.programFolder = folder.string();
    services.webmailProxyPort = test::FreeLoopbackPort();
    ASSERT_NE(services.webmailProxyPort, 0);
  }

  void TearDown() override {
    for (int pid : ProxyPids())
      if (ProcessRuns(pid)) ::kill(pid, SIGKILL);
    if (HasFailure()) {
      std::cout << console.str();
      for (const std::string& event : Events()) std::cout << "proxy: " << event << "\n";
      std::cout << std::flush;
    }
    fs::remove_all(folder);
  }

  fs::path ProxyFolder() const { return folder / settings.proxyFolder; }

  void InstallProxy() {
    fs::create_directories(ProxyFolder());
    const fs::path program = ProxyFolder() / settings.proxyProgram;
    fs::copy_file(SORVANE_WEBMAIL_PROXY_STANDIN, program);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    std::ofstream(ProxyFolder() / "port") << services.webmailProxyPort;
  }

  // What the stand-in proxy wrote to its log, one line per event.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    std::ifstream in(ProxyFolder() / "events");
    for (std::string line; std::getline(in, line);) events.push_back(line);
    return events;
  }
  bool Logged(const std::string& event) const {
    std::vector<std::string> events = Events();
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // One process id for every start of the proxy.
  std::vector<int> ProxyPids() const {
    std::vector<int> pids;
    for (const std::string& event : Events())
      if (event.rfind("start ", 0) == 0) pids.push_back(std::stoi(event.substr(6)));
    return pids;
  }

  // A well-behaved mailbox of one message for the ordinary accounts.
  std::unique_ptr<ScriptedServer> OrdinaryServer() {
    FakeMailbox mailbox({MakeTestMessage(1, 5, false).text});
    auto server = std::make_unique<ScriptedServer>(FakeMailbox::Greeting(),
                                                   [mailbox](const std::string& line) { return mailbox.Answer(line); });
    EXPECT_TRUE(server->Start());
    return server;
  }

  void AddAccount(const std::string& name, const std::string& user, int port) {
    auto lock = store.Lock();
    store.accounts.push_back({name + "@example.net", name, user, "127.0.0.1:" + std::to_string(port), "password"});
  }

  bool Settled(app::MailDriver& driver) {
    return WaitUntil([&] { return driver.AllWorkersIdle(); }, 30s);
  }

  fs::path folder;
  model::ListStore store;
  std::ostringstream console;
  cli::ConsoleUi ui{true, console};
  app::StatusRelay relay{ui};
  app::SessionServices services{store, relay, ui, nullptr, platform::TransportOptions{}};
  app::DriverSettings settings;
};

TEST_F(WebmailProxyTest, OneProxyServesEveryWebmailAccountUntilItIsShutDown) {
  auto ordinary = OrdinaryServer();
  InstallProxy();
  AddAccount("Plain", "plain", ordinary->port());
  // Read through the proxy, never from the account's own server (nothing listens there).
  AddAccount("Hot", "one@hotmail.com", test::FreeLoopbackPort());
  AddAccount("Hot2", "Two@HotMail.COM", test::FreeLoopbackPort());
  app::MailDriver driver(services, relay.totals, ui, settings);
  driver.StartWorkers();
  ASSERT_TRUE(WaitUntil([&] { return Logged("listening"); }, 10s));
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ui.AccountStatus("Hot") == "Completed (2 Msg)" && ui.AccountStatus("Hot2") == "Completed (2 Msg)" &&
               ui.AccountStatus("Plain") == "Completed (1 Msg)";
      },
      10s));
  const std::vector<int> pids = ProxyPids();
  ASSERT_EQ(pids.size(), 1u) << "the proxy is started once, for the first webmail account";
  EXPECT_TRUE(Logged("USER one@hotmail.com"));
  EXPECT_TRUE(Logged("USER Two@HotMail.COM"));
  {
    auto lock = store.Lock();
    std::map<std::string, std::set<std::string>> uids;
    for (const model::MailMessage& m : store.messages()) {
      uids[m.account].insert(m.uid);
      // The proxy's surplus comes off the listed size of webmail messages only.
      EXPECT_EQ(m.size, static_cast<int>(m.rawText.size())) << m.account << " " << m.uid;
    }
    EXPECT_EQ(uids["Hot"], (std::set<std::string>{"one@hotmail.com-1", "one@hotmail.com-2"}));
    EXPECT_EQ(uids["Hot2"], (std::set<std::string>{"Two@HotMail.COM-1", "Two@HotMail.COM-2"}));
    EXPECT_EQ(uids["Plain"], std::set<std::string>{FakeMailbox::Uid(1)});
  }

  // At exit, as the engine does it.
  driver.StopWorkers();
  driver.StopProxy();
  EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(pids.front()); }, 10s)) << "the proxy still runs";
  EXPECT_TRUE(Logged("ShutDown"));
}

TEST_F(WebmailProxyTest, OrdinaryAccountsNeverStartTheProxy) {
  auto ordinary = OrdinaryServer();
  InstallProxy();
  AddAccount("Plain", "plain@example.net", ordinary->port());
  AddAccount("Other", "hotmail-fan@example.org", ordinary->port());
  app::MailDriver driver(services, relay.totals, ui, settings);
  driver.StartWorkers();
  driver.CheckMail();
  ASSERT_TRUE(Settled(driver));
  EXPECT_TRUE(WaitUntil([&] { return ui.AccountStatus("Other") == "Completed (1 Msg)"; }, 10s));
  driver.StopWorkers();
  driver.StopProxy();
  WaitUntil([] { return false; }, 300ms);  // time for a wrongly started proxy to show up
  EXPECT_TRUE(Events().empty());
}

TEST_F(WebmailProxyTest, MissingProxyDeclinedLeavesItsAccountWithoutAWorker) {
  auto ordinary = OrdinaryServer();
  AddAccount("Hot", "one@hotmail.com", test::FreeLoopbackPort());
  AddAccount("Plain", "plain", ordinary->port());
  app::MailDriver driver(services, relay.totals, ui, settings);
  driver.StartWorkers();
  const std::string asked = console.str();
  EXPECT_NE(asked.find(kMissingModule), std::string::npos) << asked;
  EXPECT_EQ(asked.find(kMissingModule), asked.rfind(kMissingModule)) << "asked more than once";
  EXPECT_FALSE(fs::exists(ProxyFolder())) << "nothing is installed when the user says No";
  ASSERT_EQ(driver.workers().size(), 2u);
  EXPECT_FALSE(driver.FindWorker("Hot")->started());
  EXPECT_TRUE(driver.FindWorker("Plain")->started());

  driver.CheckMail();
  // The worker without a thread takes no command and holds up nobody.
  EXPECT_TRUE(Settled(driver));
  EXPECT_TRUE(WaitUntil([&] { return ui.AccountStatus("Plain") == "Completed (1 Msg)"; }, 10s));
  EXPECT_EQ(ui.AccountStatus("Hot"), "");
  driver.StopWorkers();
  driver.StopProxy();  // no proxy was started: nothing to wait for
}

}  // namespace
}  // namespace sorvane::integration
