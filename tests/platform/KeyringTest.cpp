// Passwords in a Secret Service keyring: a private D-Bus session bus and
// GNOME Keyring started for the test (its keyrings in a scratch folder),
// then sorvane.cfg saved and loaded through it, and sorvane-cli reading it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Keyring.h"
#include "store/ConfigFile.h"
#include "store/Persistence.h"
#include "store/Scramble.h"
#include "support/ChildProcess.h"
#include "support/ProgramOutput.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"

namespace sorvane::platform {
namespace {

namespace fs = std::filesystem;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "keyring_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A session bus and an unlocked GNOME Keyring of their own, for one test;
// the process's environment points at them while it lives.
class PrivateKeyring {
 public:
  ~PrivateKeyring() { Stop(); }

  static std::string SkipReason() {
    if (test::FindProgram("dbus-daemon").empty()) return "dbus-daemon is not installed";
    if (test::FindProgram("gnome-keyring-daemon").empty()) return "gnome-keyring-daemon is not installed";
    return {};
  }

  bool Start(std::string& error) {
    const fs::path home = folder_ / "home";
    const fs::path runtime = folder_ / "run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // The bus forks away and prints its address and process id.
    const std::string command = test::FindProgram("dbus-daemon") + " --session --fork --print-address=1 --print-pid=1";
    FILE* bus = ::popen(command.c_str(), "r");
    if (bus == nullptr) return Fail(error, "cannot run dbus-daemon");
    char address[512] = {};
    char pid[32] = {};
    const bool read = std::fgets(address, sizeof address, bus) != nullptr && std::fgets(pid, sizeof pid, bus) != nullptr;
    ::pclose(bus);
    if (!read) return Fail(error, "dbus-daemon printed no address");
    std::string busAddress = address;
    while (!busAddress.empty() && (busAddress.back() == '\n' || busAddress.back() == '\r')) busAddress.pop_back();
    busPid_ = std::atoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    test::UsePrivateSessionBus(busAddress);

    // The keyring goes into the background once it has read the password
    // that makes and unlocks its login keyring; it ends with the bus.
    int input[2];
    if (::pipe(input) != 0) return Fail(error, "no pipe");
    keyringPid_ = ::fork();
    if (keyringPid_ == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[0]);
      ::close(input[1]);
      const int log = ::open((folder_ / "keyring.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      const std::vector<std::string> args{test::FindProgram("gnome-keyring-daemon"), "--unlock",
                                          "--components=secrets"};
      ::execv(args[0].c_str(), test::ArgvOf(args).data());
      ::_exit(127);
    }
    ::close(input[0]);
    static constexpr char kLoginPassword[] = "keyring test";
    const bool written = ::write(input[1], kLoginPassword, sizeof kLoginPassword - 1) > 0;
    ::close(input[1]);
    if (keyringPid_ < 0 || !written) return Fail(error, "cannot start the keyring");
    ::waitpid(keyringPid_, nullptr, 0);
    keyringPid_ = -1;
    // Ready once it has made the login keyring and answers on the bus.
    const fs::path login = home / "data" / "keyrings" / "login.keyring";
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (fs::exists(login) && Keyring::Open()) return true;
      QThread::msleep(100);
    }
    return Fail(error, "the keyring did not answer: " + ReadFile(folder_ / "keyring.log"));
  }

  void Stop() {
    if (busPid_ > 0) {
      ::kill(busPid_, SIGTERM);
      busPid_ = -1;
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::UsePrivateSessionBus("");
  }

 private:
  static bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }

  test::ScratchFolder folder_;
  pid_t busPid_ = -1;
  pid_t keyringPid_ = -1;  // until it has gone into the background
};

// Qt keeps its connection to the first session bus for the whole process:
// one keyring serves every test of the program.
PrivateKeyring* sharedKeyring = nullptr;

class KeyringEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete sharedKeyring;
    sharedKeyring = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const kKeyringEnvironment =
    ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = PrivateKeyring::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    if (sharedKeyring == nullptr) {
      sharedKeyring = new PrivateKeyring;
      std::string error;
      ASSERT_TRUE(sharedKeyring->Start(error)) << error;
    }
    previous_ = fs::current_path();
    fs::current_path(data_.path());
  }
  void TearDown() override {
    store::UsePasswordVault(nullptr);
    if (!previous_.empty()) fs::current_path(previous_);
  }

  // Saves an account with a password and an SMTP password as the programs do.
  void SaveAccount() {
    model::ListStore store;
    store.accounts.push_back({"joe@example.org", "Joe", "joe", "pop3s://mail.example.org", "s3cret pass", false});
    store::AppConfig config;
    config.authenticate = 1;
    config.authLogin = "joe";
    config.authPasswd = "smtp-secret";
    config.smtpServer = "smtp.example.org";
    filter::DictionarySet dictionaries;
    store::Persistence files(store, config, dictionaries, errors_);
    store::SaveAll(files);
  }
  std::pair<model::ListStore*, store::AppConfig> Load(model::ListStore& store) {
    store::AppConfig config;
    filter::DictionarySet dictionaries;
    store::Persistence files(store, config, dictionaries, errors_);
    EXPECT_EQ(store::LoadAll(files), 1);
    return {&store, config};
  }

  test::ScratchFolder data_;
  test::RecordingErrors errors_;
  fs::path previous_;
};

TEST_F(KeyringTest, WithAKeyringNoPasswordIsWrittenToSorvaneCfg) {
  SessionKeyring vault;
  store::UsePasswordVault(&vault);
  SaveAccount();
  const std::string file = ReadFile(data_ / "sorvane.cfg");
  EXPECT_EQ(file.find(store::ScramblePassword("s3cret pass")), std::string::npos) << file;
  EXPECT_EQ(file.find(store::ScramblePassword("smtp-secret")), std::string::npos) << file;
  EXPECT_NE(file.find("AuthPasswd=\r\n"), std::string::npos) << file;

  model::ListStore store;
  auto [loaded, config] = Load(store);
  ASSERT_EQ(store.accounts.size(), 1u);
  EXPECT_EQ(store.accounts.front().password, "s3cret pass") << "read back from the keyring";
  EXPECT_EQ(config.authPasswd, "smtp-secret");
}

TEST_F(KeyringTest, AScrambledPasswordMovesToTheKeyringOnTheFirstSave) {
  SaveAccount();  // no keyring yet: scrambled in the file, as ever
  ASSERT_NE(ReadFile(data_ / "sorvane.cfg").find(store::ScramblePassword("s3cret pass")), std::string::npos);

  SessionKeyring vault;
  store::UsePasswordVault(&vault);
  model::ListStore store;
  store::AppConfig config;
  filter::DictionarySet dictionaries;
  store::Persistence files(store, config, dictionaries, errors_);
  ASSERT_EQ(store::LoadAll(files), 1);
  EXPECT_EQ(store.accounts.front().password, "s3cret pass");
  store::SaveAll(files);
  EXPECT_EQ(ReadFile(data_ / "sorvane.cfg").find(store::ScramblePassword("s3cret pass")), std::string::npos);

  // sorvane-cli finds the password in the same keyring.
  const std::string output = (data_ / "cli.out").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const std::vector<std::string> args{SORVANE_CLI, "--data-dir", data_.path().string(), "show"};
    test::ExecWithOutputTo(test::ArgvOf(args), output);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(ReadFile(output).find("AuthPasswd (set)"), std::string::npos) << ReadFile(output);
}

TEST_F(KeyringTest, APasswordLeavesTheKeyringWithItsAccountOrSmtpLogin) {
  SessionKeyring vault;
  store::UsePasswordVault(&vault);
  SaveAccount();
  const std::string accountKey = "pop3:joe@pop3s://mail.example.org";
  const std::string smtpKey = "smtp:joe@smtp.example.org";

  model::ListStore store;
  store::AppConfig config;
  filter::DictionarySet dictionaries;
  store::Persistence files(store, config, dictionaries, errors_);
  ASSERT_EQ(store::LoadAll(files), 1);
  ASSERT_EQ(store::AccountPasswordKey(store.accounts.front()), accountKey);
  store::SaveAll(files);  // unchanged: both stay
  EXPECT_EQ(vault.Read(accountKey), "s3cret pass");
  EXPECT_EQ(vault.Read(smtpKey), "smtp-secret");

  store.accounts.clear();
  config.authenticate = 0;
  config.authLogin.clear();
  config.authPasswd.clear();
  store::SaveAll(files);
  EXPECT_EQ(vault.Read(accountKey), std::nullopt);
  EXPECT_EQ(vault.Read(smtpKey), std::nullopt);
}

// A program the tests start does not reach the keyring of the session the
// tests run in: here the private one stands for it, unnamed to the test support.
TEST_F(KeyringTest, AProgramStartedByTheTestsFindsNoKeyringAndAnswersAtOnce) {
  test::UsePrivateSessionBus("");
  const auto started = std::chrono::steady_clock::now();
  const test::ProgramOutput added =
      test::RunCommand({SORVANE_CLI, "--data-dir", data_.path().string(), "account", "add", "--name", "Home",
                        "--server", "pop3.example.org", "--user", "joe"},
                       "child secret\n");
  const auto took = std::chrono::steady_clock::now() - started;
  test::UsePrivateSessionBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString());
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_NE(ReadFile(data_ / "sorvane.cfg").find(store::ScramblePassword("child secret")), std::string::npos)
      << "kept in the file, as without a keyring";
  model::ListStore store;
  Load(store);
  ASSERT_EQ(store.accounts.size(), 1u);
  std::unique_ptr<Keyring> keyring = Keyring::Open();
  ASSERT_NE(keyring, nullptr);
  EXPECT_EQ(keyring->Read(store::AccountPasswordKey(store.accounts.front())), std::nullopt);
  // A missing bus is known at once; a bus that never answers costs the probe's ten seconds.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(KeyringAbsentTest, WithoutASessionBusThereIsNoKeyringAndPasswordsStayInTheFile) {
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(Keyring::Open(), nullptr);
  SessionKeyring vault;
  EXPECT_FALSE(vault.Write("pop3:joe@mail.example.org", "x"));
  EXPECT_EQ(vault.Read("pop3:joe@mail.example.org"), std::nullopt);
  if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

}  // namespace
}  // namespace sorvane::platform
