// sorvane-cli's commands that need no mail server, run as a user runs them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/ConfigFile.h"
#include "store/SettingsFile.h"
#include "store/SqliteDatabase.h"
#include "store/UiSettings.h"
#include "support/ChildProcess.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "support/TextLines.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;
using CliRun = test::ProgramOutput;

// Runs sorvane-cli on the data folder with `input` on standard input.
CliRun Cli(const fs::path& dataDir, const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> command = {SORVANE_CLI, "--data-dir", dataDir.string()};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunCommand(command, input);
}

CliRun Cli(const test::DataFolder& folder, const std::vector<std::string>& args, const std::string& input = "") {
  return Cli(folder.path(), args, input);
}

// Runs sorvane-cli with exactly `args`, its default data folder and home
// inside `home`.
CliRun CliAt(const test::ScratchFolder& home, const std::vector<std::string>& args) {
  std::vector<std::string> command = {SORVANE_CLI};
  command.insert(command.end(), args.begin(), args.end());
  test::RunOptions options;
  options.environment = {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "xdg").string(),
                         "SORVANE_DATA_DIR"};
  return test::RunCommand(command, options);
}

void AddAccount(const fs::path& data, const std::string& name, const std::string& server = "pop.example.org") {
  const CliRun run = Cli(data, {"account", "add", "--name", name, "--server", server, "--user", "u"}, "pw\n");
  ASSERT_EQ(run.code, 0) << run.err;
}

ConfigFileLists ReadLists(const fs::path& data, AppConfig& config) {
  ConfigFileLists lists;
  ReadConfigFile(test::ReadFile(data / "sorvane.cfg"), config, lists);
  return lists;
}

std::string Setting(const fs::path& data, const std::string& name) {
  SettingsFile file;
  file.Load((data / kSettingsFileName).string());
  return file.Get(name).value_or("");
}

// A certificate in PEM form, made by openssl in `folder`.
std::string MakeCertificate(const test::ScratchFolder& folder) {
  const std::string cert = (folder / "ca.pem").string();
  const CliRun made = test::RunCommand({test::FindProgram("openssl"), "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                       (folder / "ca-key.pem").string(), "-out", cert, "-days", "2", "-subj",
                                       "/CN=Test CA"});
  EXPECT_EQ(made.code, 0) << made.err;
  return cert;
}

TEST(CliCommands, EveryCommandAnswersHelpWithItsOwnUsageAndTouchesNoFolder) {
  test::ScratchFolder home;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "Usage: sorvane-cli [--data-dir DIR] COMMAND"},
      {{"-h"}, "Usage: sorvane-cli [--data-dir DIR] COMMAND"},
      {{"help"}, "Usage: sorvane-cli [--data-dir DIR] COMMAND"},
      {{"check", "--help"}, "Usage: sorvane-cli check [--delete]"},
      {{"check", "--delete", "-h"}, "Usage: sorvane-cli check [--delete]"},
      {{"classify", "--help"}, "Usage: sorvane-cli classify"},
      {{"learn", "--help"}, "Usage: sorvane-cli learn --junk PATH..."},
      {{"parse", "--help"}, "Usage: sorvane-cli parse FILE"},
      {{"quarantine", "--help"}, "Usage: sorvane-cli quarantine"},
      {{"restore", "--help"}, "Usage: sorvane-cli restore"},
      {{"demo", "--help"}, "Usage: sorvane-cli demo"},
      {{"show", "--help"}, "Usage: sorvane-cli show"},
      {{"set", "--help"}, "Usage: sorvane-cli set KEY VALUE"},
      {{"account", "--help"}, "Usage: sorvane-cli account add"},
      {{"account", "add", "--help"}, "Usage: sorvane-cli account add --name NAME"},
      {{"account", "set", "--help"}, "Usage: sorvane-cli account set NAME"},
      {{"account", "password", "--help"}, "Usage: sorvane-cli account password NAME"},
      {{"account", "list", "--help"}, "Usage: sorvane-cli account list"},
      {{"account", "remove", "--help"}, "Usage: sorvane-cli account remove NAME"},
      {{"help", "account", "remove"}, "Usage: sorvane-cli account remove NAME"},
      {{"dnsbl", "--help"}, "Usage: sorvane-cli dnsbl add ZONE"},
      {{"list", "--help"}, "Usage: sorvane-cli list show LIST"},
      {{"--version"}, "sorvane-cli "},
  };
  for (const auto& [args, usage] : cases) {
    const CliRun run = CliAt(home, args);
    EXPECT_EQ(run.code, 0) << args[0];
    EXPECT_EQ(run.out.rfind(usage, 0), 0u) << args[0] << "\n" << run.out;
    EXPECT_EQ(run.err, "");
  }
  // The status letters are explained with the listing commands.
  EXPECT_NE(CliAt(home, {"check", "--help"}).out.find("D tagged for deletion"), std::string::npos);
  EXPECT_NE(CliAt(home, {"--help"}).out.find("130  interrupted"), std::string::npos);

  const std::vector<std::pair<std::vector<std::string>, std::string>> misuses = {
      {{}, "no command given"},
      {{"fetch"}, "unknown command: fetch"},
      {{"check", "--bogus"}, "unknown option for check: --bogus"},
      {{"check", "--timeout"}, "check: --timeout needs a value"},
      {{"check", "--timeout", "0"}, "--timeout takes seconds from 1 to 3600"},
      {{"account"}, "account needs add, set, password, list or remove"},
      {{"account", "rename"}, "unknown account command: rename"},
      {{"--data-dir"}, "--data-dir needs a folder"},
      {{"--data-dir", "a", "show", "--data-dir", "b"}, "--data-dir is given twice"},
  };
  for (const auto& [args, problem] : misuses) {
    const CliRun run = CliAt(home, args);
    EXPECT_EQ(run.code, 2) << problem;
    EXPECT_NE(run.err.find("sorvane-cli: " + problem), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help' for the usage"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(test::Exists(home / "xdg")) << "help and bad usage touch no data folder";
  EXPECT_FALSE(test::Exists(home / ".local"));
}

// --data-dir may follow the command; the default folder is then never made.
TEST(CliCommands, TheDataFolderMayBeNamedAnywhereOnTheLine) {
  test::ScratchFolder home;
  const fs::path data = home / "data";
  AddAccount(data, "Home");
  const std::vector<std::vector<std::string>> lines = {
      {"account", "list", "--data-dir", data.string()},
      {"account", "--data-dir=" + data.string(), "list"},
      {"--data-dir", data.string(), "account", "list"},
  };
  for (const std::vector<std::string>& line : lines) {
    const CliRun run = CliAt(home, line);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Home\t\tpop.example.org\tu\tenabled\n");
  }
  // Not a path of the restore: the index is the named folder's.
  const CliRun restore = CliAt(home, {"restore", "--data-dir", data.string(), "Quarantine/x"});
  EXPECT_EQ(restore.code, 1);
  EXPECT_NE(restore.err.find("no SMTP server set"), std::string::npos) << restore.err;
  EXPECT_FALSE(test::Exists(home / "xdg"));
  EXPECT_FALSE(test::Exists(home / ".local"));
}

TEST(CliCommands, AccountsAreAddedChangedListedAndRemoved) {
  test::DataFolder folder;
  CliRun run = Cli(folder,
                   {"account", "add", "--name", "Home", "--server", "pop.home.example", "--user", "joe", "--address",
                    "joe@home.example"},
                   "s3cret\n");
  ASSERT_EQ(run.code, 0) << run.err;
  // The first use of a folder says nothing and logs nothing.
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(test::Exists(folder / "ErrorLog.txt"));
  run = Cli(folder,
            {"account", "add", "--name", "Work", "--server", "pop3s://pop.work.example", "--user", "joe@work.example",
             "--disabled"},
            "pass word\r\n");
  ASSERT_EQ(run.code, 0) << run.err;

  run = Cli(folder, {"account", "list", "--header"});
  EXPECT_EQ(run.code, 0);
  // Loading reverses the file, which the last save wrote from the head.
  EXPECT_EQ(run.out,
            "name\taddress\tserver\tuser\tstate\n"
            "Home\tjoe@home.example\tpop.home.example\tjoe\tenabled\n"
            "Work\t\tpop3s://pop.work.example\tjoe@work.example\tdisabled\n");
  AppConfig config;
  ConfigFileLists lists = ReadLists(folder.path(), config);
  ASSERT_EQ(lists.accounts.size(), 2u);
  EXPECT_EQ(lists.accounts[1].password, "pass word");  // the file is reversed when read
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg").find("s3cret"), std::string::npos);

  // Changed in place: what is given, and only that.
  ASSERT_EQ(Cli(folder, {"account", "set", "Work", "--enable", "--server", "pop3+starttls://mail.work.example:1110"})
                .code,
            0);
  ASSERT_EQ(Cli(folder, {"account", "set", "Home", "--address", ""}).code, 0);
  ASSERT_EQ(Cli(folder, {"account", "password", "Home"}, "n3w\n").code, 0);
  EXPECT_EQ(Cli(folder, {"account", "list"}).out,
            "Work\t\tpop3+starttls://mail.work.example:1110\tjoe@work.example\tenabled\n"
            "Home\t\tpop.home.example\tjoe\tenabled\n");
  lists = ReadLists(folder.path(), config);
  for (const model::MailAccount& account : lists.accounts)
    EXPECT_EQ(account.password, account.name == "Home" ? "n3w" : "pass word");

  run = Cli(folder, {"account", "remove", "Home"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Cli(folder, {"account", "list"}).out,
            "Work\t\tpop3+starttls://mail.work.example:1110\tjoe@work.example\tenabled\n");
}

TEST(CliCommands, SettingsAreSavedAndShownWithoutPasswords) {
  test::DataFolder cwd;
  const fs::path data = cwd / "data";
  const std::string cert = MakeCertificate(cwd);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "CheckMail", "15"},
                                               {"set", "quarantine", "0"},
                                               {"set", "skipVirusQuarantine", "0"},
                                               {"set", "SMTPServer", "smtp+starttls://mx.example"},
                                               {"set", "AuthLogin", "relay"},
                                               // Relative to where the program was started.
                                               {"set", "TrustedCertificates", "ca.pem"},
                                               {"set", "MessageCache", "0"},
                                               {"dnsbl", "add", "zen.example"},
                                               {"dnsbl", "add", "old.example"},
                                               {"dnsbl", "remove", "OLD.example"}}) {
    const CliRun run = Cli(data, args);
    ASSERT_EQ(run.code, 0) << args[1] << ": " << run.err;
  }
  ASSERT_EQ(Cli(data, {"set", "AuthPasswd"}, "relay-pw\n").code, 0);

  AppConfig config;
  const ConfigFileLists lists = ReadLists(data, config);
  EXPECT_EQ(config.checkMail, 15);
  EXPECT_EQ(config.quarantine, 0);
  EXPECT_EQ(config.skipVirusQuarantine, 0);
  EXPECT_EQ(config.smtpServer, "smtp+starttls://mx.example");
  EXPECT_EQ(config.authPasswd, "relay-pw");
  ASSERT_EQ(lists.dnsblServers.size(), 1u);
  EXPECT_EQ(lists.dnsblServers[0].zone, "zen.example");
  // Beyond sorvane.cfg's fixed keys: in the settings file, where older
  // readers pass over it.
  EXPECT_EQ(test::ReadFile(data / "sorvane.cfg").find("MessageCache"), std::string::npos);
  test::RecordingErrors errors;
  ASSERT_EQ(LoadSettings(config, errors, (data / kSettingsFileName).string()), 0);
  EXPECT_EQ(config.messageCache, 0);
  EXPECT_EQ(Setting(data, "TrustedCertificates"), cert);

  const CliRun shown = Cli(data, {"show"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "CheckMail 15\nQuarantine 0\nskipVirusQuarantine 0\nQuarantineDays 7\nQuarantinePath Quarantine\n"
            "SMTPServer smtp+starttls://mx.example\nAuthenticate 0\nAuthLogin relay\nAuthPasswd (set)\n"
            "AutoDelete 0\nShowTextOnly 0\nLearningFilter 1\nTrustedCertificates " +
                cert + "\nMessageCache 0\n");
  EXPECT_EQ(Cli(data, {"dnsbl", "list", "--header"}).out, "zone\tstate\nzen.example\tenabled\n");

  // "" takes a setting back.
  ASSERT_EQ(Cli(data, {"set", "TrustedCertificates", ""}).code, 0);
  ASSERT_EQ(Cli(data, {"set", "SMTPServer", ""}).code, 0);
  AppConfig cleared;
  ReadLists(data, cleared);
  EXPECT_EQ(cleared.smtpServer, "");
  EXPECT_EQ(Setting(data, "TrustedCertificates"), "");
}

TEST(CliCommands, BadInputIsNamedAndChangesNothing) {
  test::DataFolder folder;
  AddAccount(folder.path(), "Home", "pop");
  ASSERT_EQ(Cli(folder, {"dnsbl", "add", "zen.example"}).code, 0);
  ASSERT_EQ(Cli(folder, {"list", "add", "reject", "spam@spam.example"}).code, 0);
  test::WriteFile(folder / "not-pem.txt", "just words\n");
  const std::string before = test::ReadFile(folder / "sorvane.cfg");
  const std::string settingsBefore = test::ReadFile(folder / "settings.cfg");
  const std::string rejectBefore = test::ReadFile(folder / "reject.dat");

  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"set", "Colour", "red"}, "", "unknown key 'Colour'"},
      {{"set", "CheckMail", "ten"}, "", "CheckMail takes a whole number, not 'ten'"},
      {{"set", "CheckMail", "99999999999"}, "", "whole number"},
      {{"set", "AutoDelete", "2"}, "", "AutoDelete takes 0 or 1"},
      {{"set", "skipVirusQuarantine", "yes"}, "", "skipVirusQuarantine takes 0 or 1"},
      {{"set", "QuarantinePath", ""}, "", "QuarantinePath must not be empty"},
      {{"set", "QuarantinePath", "a\tb"}, "", "must not hold control characters"},
      {{"set", "AuthLogin", "me\x1b[2J"}, "", "must not hold control characters (TAB, line ends, ...): 'me\\x1b[2J'"},
      {{"set", "SMTPServer", "imap://x"}, "", "SMTPServer 'imap://x' is not a server address"},
      {{"set", "SMTPServer", "host:notaport"}, "", "SMTPServer 'host:notaport' is not a server address"},
      {{"set", "SMTPServer", "smtps://host:0"}, "", "is not a server address"},
      {{"set", "TrustedCertificates", "missing.pem"}, "", "cannot read the certificate file"},
      {{"set", "TrustedCertificates", "not-pem.txt"}, "", "holds no certificate in PEM form"},
      {{"set", "AuthPasswd", "visible"}, "", "not the command line"},
      {{"set", "AuthPasswd"}, "", "none came"},
      {{"account", "add", "--name", "N"}, "pw\n", "account add needs --server and --user"},
      {{"account", "add"}, "pw\n", "account add needs --name, --server and --user"},
      {{"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n", "exists already"},
      {{"account", "add", "--name", "N", "--server", "imap://foo", "--user", "u"}, "pw\n",
       "the server 'imap://foo' is not a server address"},
      {{"account", "add", "--name", "N", "--server", "pop3s://foo:99999", "--user", "u"}, "pw\n",
       "the server 'pop3s://foo:99999' is not a server address"},
      {{"account", "add", "--name", "A\tB", "--server", "pop", "--user", "u"}, "pw\n",
       "the name must not hold control characters (TAB, line ends, ...): 'A\\x09B'"},
      {{"account", "add", "--name", "N", "--server", "pop", "--user", "u", "--address", "nobody"}, "pw\n",
       "has no '@'"},
      {{"account", "add", "--name", "N", "--server", "u@pop", "--user", "u"}, "pw\n", "not a server name"},
      {{"account", "add", "--name", "N", "--server", "pop", "--user", "u"}, " padded \n", "cannot be kept"},
      {{"account", "add", "--name", "N", "--name", "M", "--server", "pop", "--user", "u"}, "pw\n",
       "--name is given twice"},
      {{"account", "set", "Nobody", "--user", "x"}, "", "no account named 'Nobody'"},
      {{"account", "set", "Home"}, "", "account set needs something to change"},
      {{"account", "set", "Home", "--enable", "--disable"}, "", "exclude each other"},
      {{"account", "set", "Home", "--server", "pop:70000"}, "", "is not a server address"},
      {{"account", "password", "Home"}, "", "none came"},
      {{"account", "remove", "Nobody"}, "", "no account named 'Nobody'"},
      {{"dnsbl", "add", "zen.example"}, "", "listed already"},
      {{"dnsbl", "remove", "other.example"}, "", "is not listed"},
      {{"dnsbl", "add", "two words"}, "", "is not a DNS zone"},
      {{"dnsbl", "list", "extra"}, "", "dnsbl list takes no arguments"},
      {{"list", "add", "grey", "x@y"}, "", "unknown list 'grey'"},
      {{"list", "add", "reject", "spam@spam.example"}, "", "is in the reject list already"},
      {{"list", "add", "reject", "example.com"}, "", "a reject entry needs an '@'"},
      {{"list", "add", "white", "~joe@x.example"}, "", "exceptions (~address) are made by removing"},
      {{"list", "add", "friend", "two words@x"}, "", "holds a blank"},
      {{"list", "remove", "friend", "nobody@x.example"}, "", "'nobody@x.example' is not in the friend list"},
      {{"list", "show"}, "", "list show needs a list"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(folder, c.args, c.input);
    EXPECT_EQ(run.code, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(test::RawControls(run.err), std::vector<std::string>{}) << run.err;
    EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg"), before) << c.message;
    EXPECT_EQ(test::ReadFile(folder / "settings.cfg"), settingsBefore) << c.message;
    EXPECT_EQ(test::ReadFile(folder / "reject.dat"), rejectBefore) << c.message;
  }
}

// Changes go through the filter's list operations: a sender moves between
// reject, friend and white, and removing an address that a wildcard covers
// keeps the wildcard and records the exception. Each change is printed.
TEST(CliCommands, ListsChangeAsTheFilterChangesThem) {
  test::DataFolder folder;
  struct Step {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Step> steps = {
      {{"list", "add", "reject", "*@Spam.Example"}, "added\treject\t*@spam.example\n"},
      {{"list", "add", "reject", "joe@x.example"}, "added\treject\tjoe@x.example\n"},
      {{"list", "add", "friend", "joe@x.example"}, "removed\treject\tjoe@x.example\nadded\tfriend\tjoe@x.example\n"},
      {{"list", "remove", "reject", "ann@spam.example"}, "added\treject\t~ann@spam.example\n"},
      {{"list", "add", "white", "*@ok.example"}, "added\twhite\t*@ok.example\n"},
      {{"list", "add", "contact", "pal@ok.example"}, "added\tcontact\tpal@ok.example\n"},
      {{"list", "remove", "white", "*@ok.example"}, "removed\twhite\t*@ok.example\n"},
  };
  for (const Step& step : steps) {
    const CliRun run = Cli(folder, step.args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, step.out) << step.args[1] << " " << step.args[3];
  }
  const CliRun reject = Cli(folder, {"list", "show", "reject"});
  EXPECT_EQ(reject.code, 0);
  std::vector<std::string> entries;
  std::istringstream lines(reject.out);
  for (std::string line; std::getline(lines, line);) entries.push_back(line);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"*@spam.example", "~ann@spam.example"}));
  EXPECT_EQ(Cli(folder, {"list", "show", "friend"}).out, "joe@x.example\n");
  EXPECT_NE(test::ReadFile(folder / "reject.dat").find("~ann@spam.example\r\n"), std::string::npos);
  EXPECT_EQ(test::ReadFile(folder / "contacts.dat"), "pal@ok.example\r\n");

  // The user's own address is never rejected.
  AddAccount(folder.path(), "Home");
  ASSERT_EQ(Cli(folder, {"account", "set", "Home", "--address", "me@home.example"}).code, 0);
  const CliRun own = Cli(folder, {"list", "add", "reject", "me@home.example"});
  EXPECT_EQ(own.code, 2);
  EXPECT_NE(own.err.find("it is the address of one of your accounts"), std::string::npos) << own.err;
}

TEST(CliCommands, ClassifyPrintsOneLinePerFileAndLearnsOnlyWithSave) {
  test::DataFolder folder;
  const std::string demo = std::string(SORVANE_INSTALL_DATA) + "/demo";
  const std::string junk = demo + "/29-parcel-customs-fee.eml";
  const std::string receipt = demo + "/22-bookshop-order-receipt.eml";
  const std::string plain = demo + "/01-note-from-sister.eml";

  // A file that cannot be read fails the run, after the others are done.
  CliRun run = Cli(folder, {"classify", "--header", receipt, junk, "missing.eml", plain});
  EXPECT_EQ(run.code, 1) << run.err;
  const auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 4u) << run.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "category", "reason", "status", "score"}));
  // The scam is junked on its own: the earlier receipt shares the shop's
  // link but stays as it was.
  EXPECT_EQ(rows[1], (std::vector<std::string>{receipt, "", "", "-", "-"}));
  EXPECT_EQ(rows[2][0], junk);
  EXPECT_EQ(rows[2][1], "Spam");
  EXPECT_EQ(rows[2][2].rfind("Dict: ", 0), 0u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{plain, "", "", "-", "-"}));
  EXPECT_NE(run.err.find("cannot read 'missing.eml'"), std::string::npos) << run.err;
  EXPECT_FALSE(test::Exists(folder / "reject.dat"));

  run = Cli(folder, {"classify", "--save", demo});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(demo + "/30-dinner-friday-reply.eml\t"), std::string::npos);
  // What the guesses taught, their checksums, was saved; they listed no sender.
  EXPECT_NE(test::ReadFile(folder / "checksum.dat"), "");
  EXPECT_EQ(test::ReadFile(folder / "reject.dat").find("notice@parcel-tracking-service.test"), std::string::npos);
}

// In a folder, only files that start as a message are classified; the
// others are named. A file named on the line is taken as it is.
TEST(CliCommands, ClassifySkipsTheFilesOfAFolderThatAreNoMessages) {
  test::DataFolder folder;
  test::ScratchFolder inbox;
  test::WriteFile(inbox / "1.eml", "Received: from x\r\nSubject: Lunch\r\n\r\nSee you.\r\n");
  test::WriteFile(inbox / "2.mbox", "From ann@example.org Mon Jan  1 00:00:00 2024\nSubject: Hi\n\nHello\n");
  test::WriteFile(inbox / "README", "These are the messages of the test.\n");
  test::WriteFile(inbox / "empty", "");
  const CliRun run = Cli(folder, {"classify", inbox.path().string(), (inbox / "README").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  const auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(rows[0][0], (inbox / "1.eml").string());
  EXPECT_EQ(rows[1][0], (inbox / "2.mbox").string());
  EXPECT_EQ(rows[2][0], (inbox / "README").string());
  EXPECT_NE(run.err.find("skipped '" + (inbox / "README").string() + "': it does not start with a message header"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("skipped '" + (inbox / "empty").string() + "'"), std::string::npos) << run.err;
}

// A sender controls the subject and names, and whoever fills a folder the
// file names: none of their control bytes reaches the terminal or breaks
// the one line of five fields per file.
TEST(CliCommands, HostileNamesAndSubjectsStayOneEscapedLinePerMessage) {
  test::DataFolder folder;
  test::ScratchFolder inbox;
  const std::string hostileName = "a\x1b]0;owned\x07\tb\nc.eml";
  test::WriteFile(inbox / hostileName,
                  "From: \"Evil\x1b[2J\t\x07\" <bcdfgh@spam.example>\r\n"
                  "Subject: Cheap V1agra \x1b[31m\x07\there\r\n"
                  "\r\nbody\r\n");
  test::WriteFile(inbox / "b.eml", "From: ann@example.org\r\nSubject: Lunch\r\n\r\nSee you.\r\n");

  CliRun run = Cli(folder, {"classify", inbox.path().string(), "missing\x1b[8m.eml"});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(test::RawControls(run.out), std::vector<std::string>{}) << run.out;
  EXPECT_EQ(test::RawControls(run.err), std::vector<std::string>{}) << run.err;
  const auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  for (const auto& row : rows) EXPECT_EQ(row.size(), 5u) << run.out;
  EXPECT_EQ(rows[0][0], inbox.path().string() + "/a\\x1b]0;owned\\x07\\x09b\\x0ac.eml");
  EXPECT_EQ(rows[0][1], "Spam");
  EXPECT_EQ(rows[1][0], inbox.path().string() + "/b.eml");
  EXPECT_NE(run.err.find("cannot read 'missing\\x1b[8m.eml'"), std::string::npos) << run.err;

  // What `parse` shows of it: one escaped line per field.
  run = Cli(folder, {"parse", (inbox / hostileName).string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(test::RawControls(run.out), std::vector<std::string>{}) << run.out;
  EXPECT_NE(run.out.find("\nsubject: Cheap V1agra \\x1b[31m\\x07\\x09here\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nfromName: Evil\\x1b[2J"), std::string::npos) << run.out;
}

// The data folder holds mail and scrambled passwords: whatever the user's
// umask, the program creates it and every file in it private, and closes a
// folder that an older version left open.
TEST(CliCommands, TheDataFolderAndItsFilesArePrivate) {
  test::ScopedUmask usualUmask(022);
  test::ScratchFolder scratch;
  const fs::path data = scratch / "data";
  const std::string demo = std::string(SORVANE_INSTALL_DATA) + "/demo";

  AddAccount(data, "Home", "pop");
  ASSERT_EQ(Cli(data, {"classify", "--save", demo}).code, 0);
  ASSERT_TRUE(test::Exists(data / "reject.dat"));
  EXPECT_EQ(test::ModeOf(data), 0700u);
  EXPECT_EQ(test::NotPrivate(data), std::vector<std::string>{});

  std::filesystem::permissions(data, std::filesystem::perms(0755));
  EXPECT_EQ(Cli(data, {"account", "list"}).code, 0);
  EXPECT_EQ(test::ModeOf(data), 0700u);
}

// A configuration that existed and is gone is reported once, with the
// program's text, and logged without a doubled "Error: ".
TEST(CliCommands, AConfigurationThatIsGoneIsReportedAndTheDefaultsWritten) {
  test::DataFolder folder;
  AddAccount(folder.path(), "Home");
  fs::remove(folder / "sorvane.cfg");
  const CliRun run = Cli(folder, {"show"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err,
            "sorvane-cli: Configuration File Not Found. Using Defaults. Filtering will not be enabled.\n");
  const std::string log = test::ReadFile(folder / "ErrorLog.txt");
  EXPECT_NE(log.find(" Error: Configuration File Not Found. Using Defaults. Filtering will not be enabled.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Error: Error:"), std::string::npos) << log;
}

// A folder we may not write in is named before anything is begun; reading
// still works. (Run as another user: permissions do not bind root.)
TEST(CliCommands, AReadOnlyDataFolderIsNamedAndNothingChanges) {
  test::ScratchFolder scratch;
  const fs::path data = scratch / "data";
  AddAccount(data, "Home");
  const std::string before = test::ReadFile(data / "sorvane.cfg");
  test::RunOptions options;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to run as";
    options.user = static_cast<int>(nobody->pw_uid);
    fs::permissions(scratch.path(), fs::perms(0711));
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) FAIL() << entry.path();
    if (::chown(data.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) FAIL() << data;
  }
  fs::permissions(data, fs::perms(0500));
  auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> command = {SORVANE_CLI, "--data-dir", data.string()};
    command.insert(command.end(), args.begin(), args.end());
    return test::RunCommand(command, options);
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "CheckMail", "5"}, {"account", "remove", "Home"}, {"check"}}) {
    const CliRun changed = run(args);
    EXPECT_EQ(changed.code, 1) << args[0];
    EXPECT_EQ(changed.err, "sorvane-cli: cannot write in the data folder " + data.string() +
                               ": Permission denied; nothing was changed\n");
  }
  const CliRun listed = run({"account", "list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(listed.out, "Home\t\tpop.example.org\tu\tenabled\n");
  fs::permissions(data, fs::perms(0700));
  EXPECT_EQ(test::ReadFile(data / "sorvane.cfg"), before);
}

// At a terminal the password is asked for and not shown; the terminal's
// echo is back afterwards.
TEST(CliCommands, APasswordTypedAtATerminalIsNotEchoed) {
  test::DataFolder folder;
  const std::vector<std::string> args = {SORVANE_CLI, "--data-dir",           folder.path().string(),
                                         "account",   "add",                  "--name",
                                         "Home",      "--server",             "pop3s://pop.example.org:995",
                                         "--user",    "joe"};
  const std::vector<char*> argv = test::ArgvOf(args);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Reads what the program wrote to the terminal until `wanted` shows (or it ends).
  std::string shown;
  auto readUntil = [&](const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{terminal, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t count = ::read(terminal, buffer, sizeof buffer);
      if (count <= 0) return;  // the program has ended
      shown.append(buffer, static_cast<size_t>(count));
    }
  };
  readUntil("Password for joe@pop.example.org: ");
  ASSERT_NE(shown.find("Password for joe@pop.example.org: "), std::string::npos) << shown;
  const std::string typed = "s3cret-typed\n";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  readUntil("<never>");
  termios after{};
  const bool echoBack = ::tcgetattr(terminal, &after) == 0 && (after.c_lflag & ECHO) != 0;
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);  // still waiting for the password: it never arrived
    ::waitpid(child, &status, 0);
  }
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_TRUE(echoBack);
  AppConfig config;
  const ConfigFileLists lists = ReadLists(folder.path(), config);
  ASSERT_EQ(lists.accounts.size(), 1u);
  EXPECT_EQ(lists.accounts[0].password, "s3cret-typed");
}

TEST(CliCommands, QuarantineListsTheIndexNewestFirstAndRestoreNamesEachProblem) {
  test::DataFolder folder;
  ASSERT_EQ(Cli(folder, {"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n").code, 0);
  test::WriteFile(folder / "Quarantine/Quarantine.lst",
                  "01/02/26 \"Quarantine/a\" Spam Mon, 1 Feb Acct:me@x.org From:\"Ann\" <ann@x.org> Subject:Hi\r\n"
                  "01/03/26 \"Quarantine/b\" - Tue, 2 Feb Acct:- From:bob@y.org Subject:Re: Hi\r\n"
                  "01/04/26 \"Quarantine/c\" Restored Wed, 3 Feb Acct:me@x.org From:bob@y.org Subject:Again\r\n");

  const CliRun list = Cli(folder, {"quarantine", "--header"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "quarantined\tpath\tcategory\tdate\taccount\tfrom\taddress\tsubject\n"
            "01/04/26\tQuarantine/c\tRestored\tWed, 3 Feb\tme@x.org\tbob@y.org\tbob@y.org\tAgain\n"
            "01/03/26\tQuarantine/b\t\tTue, 2 Feb\t-\tbob@y.org\tbob@y.org\tRe: Hi\n"
            "01/02/26\tQuarantine/a\tSpam\tMon, 1 Feb\tme@x.org\tAnn\tann@x.org\tHi\n");

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"restore"}, 2, "", "restore needs the paths"},
      {{"quarantine", "extra"}, 2, "", "takes no arguments"},
      {{"restore", "Quarantine/a"}, 1, "", "no SMTP server set"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(folder, c.args);
    EXPECT_EQ(run.code, c.code) << c.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }

  // A path the index does not list is named; nothing is sent for it.
  ASSERT_EQ(Cli(folder, {"set", "SMTPServer", "127.0.0.1:1"}).code, 0);
  const CliRun unknown = Cli(folder, {"restore", "Quarantine/zzz"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.out, "Quarantine/zzz\tnot in the quarantine index\n");

  // An index line naming an address that no account has is not restored.
  const CliRun stranger = Cli(folder, {"restore", "Quarantine/a"});
  EXPECT_EQ(stranger.code, 1);
  EXPECT_EQ(stranger.out, "Quarantine/a\tfailed\n");
  EXPECT_NE(stranger.err.find("Not restored: no account has the address 'me@x.org'"), std::string::npos)
      << stranger.err;

  // A message restored before is not sent again without --again (and
  // without a terminal nobody can be asked).
  const CliRun twice = Cli(folder, {"restore", "Quarantine/c"});
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.out, "Quarantine/c\trestored already\n");
  EXPECT_NE(twice.err.find("sent again only with --again"), std::string::npos) << twice.err;
  const CliRun again = Cli(folder, {"restore", "--again", "Quarantine/c"});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.out, "Quarantine/c\tfailed\n") << "tried, and refused: no account has its address";
}

// Message files of one kind, each with a few words of its own vocabulary
// beside words both kinds use; written as `kind`-N.eml into `folder`.
void WriteMessages(const std::filesystem::path& folder, const std::string& kind, const std::vector<std::string>& words,
                   int first, int count) {
  std::filesystem::create_directories(folder);
  for (int n = first; n < first + count; ++n) {
    std::string body = "hello there today";
    for (size_t i = 0; i < 5; ++i) body += " " + words[(n * 3 + i * 7) % words.size()];
    test::WriteFile(folder / (kind + "-" + std::to_string(100 + n) + ".eml"),
                    "From: " + kind + std::to_string(n) + "@example.net\r\nSubject: " + words[n % words.size()] +
                        "\r\nMessage-ID: <" + kind + std::to_string(n) + "@example.net>\r\n\r\n" + body + "\r\n");
  }
}

TEST(CliCommands, LearnTeachesTheLearningFilterThatClassifyThenUses) {
  test::DataFolder folder;
  test::ScratchFolder inbox;
  const std::vector<std::string> junkWords = {"winner", "casino",    "jackpot",  "discount",
                                              "bonus",  "unclaimed", "refinance"};
  const std::vector<std::string> goodWords = {"meeting", "agenda", "minutes", "budget", "draft", "review", "report"};
  WriteMessages(inbox / "junk", "junk", junkWords, 0, 20);
  WriteMessages(inbox / "good", "good", goodWords, 0, 20);
  WriteMessages(inbox / "new", "junk", junkWords, 50, 1);
  WriteMessages(inbox / "new", "good", goodWords, 50, 1);
  const std::string newGood = (inbox / "new/good-150.eml").string();
  const std::string newJunk = (inbox / "new/junk-150.eml").string();
  test::WriteFile(inbox / "junk/README.txt", "Spam collected in March.\n");  // no message: not learned

  CliRun run = Cli(folder, {"learn", "--junk", (inbox / "junk").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("skipped '" + (inbox / "junk/README.txt").string() + "'"), std::string::npos) << run.err;
  EXPECT_EQ(run.out,
            "Learned 20 messages as junk; the learning filter now knows 20 junk and 0 good messages (it decides "
            "once it knows 20 of each)\n");
  // Untrained on good mail, it gives no score.
  run = Cli(folder, {"classify", newGood});
  EXPECT_EQ(test::TabRows(run.out).at(0).at(4), "-");

  run = Cli(folder, {"learn", "--ham", (inbox / "good").string(), "missing.eml"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot read 'missing.eml'"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "Learned 20 messages as good mail; the learning filter now knows 20 junk and 20 good messages.\n");
  EXPECT_EQ(test::ModeOf(folder / "learned.db"), 0600u);
  // The junk tags taught the lists too; the files are no messages of a mailbox.
  EXPECT_NE(test::ReadFile(folder / "reject.dat").find("junk3@example.net"), std::string::npos);
  EXPECT_EQ(test::ReadFile(folder / "reject.dat").find("good3@example.net"), std::string::npos);
  EXPECT_EQ(test::ReadFile(folder / "Status.dat").find(".eml"), std::string::npos);

  run = Cli(folder, {"classify", newJunk, newGood});
  EXPECT_EQ(run.code, 0) << run.err;
  auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  EXPECT_EQ(rows[0][1], "Spam");
  EXPECT_EQ(rows[0][2], "Learned (" + rows[0][4] + ")");
  EXPECT_GE(std::stod(rows[0][4]), 0.9);
  EXPECT_EQ(rows[1][1], "");
  EXPECT_LE(std::stod(rows[1][4]), 0.2);

  // Switched off it judges nothing; switched on again and emptied, the same.
  ASSERT_EQ(Cli(folder, {"set", "LearningFilter", "0"}).code, 0);
  EXPECT_NE(test::ReadFile(folder / "sorvane.cfg").find("\r\nLearningFilter=0\r\n"), std::string::npos);
  EXPECT_EQ(test::TabRows(Cli(folder, {"classify", newJunk}).out).at(0).at(4), "-");
  ASSERT_EQ(Cli(folder, {"set", "LearningFilter", "1"}).code, 0);
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg").find("LearningFilter"), std::string::npos);
  run = Cli(folder, {"learn", "--forget"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "The learning filter has forgotten everything it learned.\n");
  EXPECT_EQ(test::TabRows(Cli(folder, {"classify", newJunk}).out).at(0).at(4), "-");

  const std::string before = test::ReadFile(folder / "sorvane.cfg");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"learn"},
                                               {"learn", "--junk"},
                                               {"learn", "--junk", "--ham", newJunk},
                                               {"learn", "--forget", newJunk},
                                               {"learn", "--spam", newJunk},
                                               {"set", "LearningFilter", "2"}}) {
    run = Cli(folder, args);
    EXPECT_EQ(run.code, 2) << args.back();
    EXPECT_NE(run.err.find("sorvane-cli: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg"), before);
}

TEST(CliCommands, LearnWritesALargeFolderInBatchesAndFitsTheModel) {
  test::DataFolder folder;
  test::ScratchFolder inbox;
  // More than a batch of each kind, and one over, so that the last lessons
  // are written at the end.
  const int count = 1001;
  WriteMessages(inbox / "junk", "junk", {"winner", "casino", "jackpot", "discount", "bonus"}, 0, count);
  WriteMessages(inbox / "good", "good", {"meeting", "agenda", "minutes", "budget", "draft"}, 0, count);

  ASSERT_EQ(Cli(folder, {"learn", "--junk", (inbox / "junk").string()}).code, 0);
  CliRun run = Cli(folder, {"learn", "--ham", (inbox / "good").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Learned 1001 messages as good mail; the learning filter now knows 1001 junk and 1001 good messages.\n");

  // Read back from the database: a message learned again counts once.
  run = Cli(folder, {"learn", "--junk", (inbox / "junk/junk-100.eml").string()});
  EXPECT_EQ(run.out, "Learned 1 message as junk; the learning filter now knows 1001 junk and 1001 good messages.\n");
  std::string problem;
  const auto database = SqliteDatabase::OpenOrRebuild((folder / "learned.db").string(), 1, "", problem);
  ASSERT_NE(database, nullptr) << problem;
  SqliteDatabase::Statement model = database->Prepare("SELECT count(*) FROM fitted_model");
  ASSERT_TRUE(model.Step());
  EXPECT_EQ(model.Int64(0), 1);
}

}  // namespace
}  // namespace sorvane::store
