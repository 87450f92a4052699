// sorvane-cli's configuration, classify and quarantine commands, run as a user runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/ConfigFile.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/ScratchFolder.h"
#include "support/TextLines.h"

namespace sorvane::store {
namespace {

using CliRun = test::ProgramOutput;

// Runs sorvane-cli on the data folder with `input` on standard input.
CliRun Cli(const std::filesystem::path& dataDir, const std::vector<std::string>& args, const std::string& input = "") {
  // SORVANE_CLI is the program's path, given at build time. Every run passes the test's folder
  // with --data-dir.
  std::vector<std::string> command = {SORVANE_CLI, "--data-dir", dataDir.string()};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunCommand(command, input);
}

CliRun Cli(const test::DataFolder& folder, const std::vector<std::string>& args, const std::string& input = "") {
  return Cli(folder.path(), args, input);
}

ConfigFileLists ReadLists(const test::DataFolder& folder) {
  AppConfig config;
  ConfigFileLists lists;
  // Reads the saved file into a fresh AppConfig and returns only the lists; the config part is
  // dropped.
  ReadConfigFile(test::ReadFile(folder / "sorvane.cfg"), config, lists);
  return lists;
}

TEST(CliCommands, AccountsAreAddedListedAndRemoved) {
  test::DataFolder folder;
  // The password comes on standard input, not on the command line, with its newline stripped.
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

  run = Cli(folder, {"account", "list"});
  EXPECT_EQ(run.code, 0);
  // Loading reverses the file, which the last save wrote from the head.
  EXPECT_EQ(run.out,
            "Home\tjoe@home.example\tpop.home.example\tjoe\tenabled\n"
            "Work\t\tpop3s://pop.work.example\tjoe@work.example\tdisabled\n");
  const ConfigFileLists lists = ReadLists(folder);
  ASSERT_EQ(lists.accounts.size(), 2u);
  EXPECT_EQ(lists.accounts[1].password, "pass word");  // the file is reversed when read
  // The password read on input never appears as written in the saved file.
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg").find("s3cret"), std::string::npos);

  run = Cli(folder, {"account", "remove", "Home"});
  EXPECT_EQ(run.code, 0) << run.err;
  // Only Work remains after removing Home, still with its empty address field.
  EXPECT_EQ(Cli(folder, {"account", "list"}).out, "Work\t\tpop3s://pop.work.example\tjoe@work.example\tdisabled\n");
}

TEST(CliCommands, SettingsAndZonesAreSaved) {
  test::DataFolder folder;
  // old.example is removed by naming OLD.example, so zones compare without regard to case, and
  // only zen.example is left.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "CheckMail", "15"},
                                               {"set", "quarantine", "0"},
                                               {"set", "SMTPServer", "mx.example"},
                                               {"dnsbl", "add", "zen.example"},
                                               {"dnsbl", "add", "old.example"},
                                               {"dnsbl", "remove", "OLD.example"}}) {
    const CliRun run = Cli(folder, args);
    ASSERT_EQ(run.code, 0) << args[1] << ": " << run.err;
  }
  // With no value argument, AuthPasswd is read from standard input.
  ASSERT_EQ(Cli(folder, {"set", "AuthPasswd"}, "relay-pw\n").code, 0);

  AppConfig config;
  ConfigFileLists lists;
  ReadConfigFile(test::ReadFile(folder / "sorvane.cfg"), config, lists);
  EXPECT_EQ(config.checkMail, 15);
  EXPECT_EQ(config.quarantine, 0);
  EXPECT_EQ(config.smtpServer, "mx.example");
  EXPECT_EQ(config.authPasswd, "relay-pw");
  ASSERT_EQ(lists.dnsblServers.size(), 1u);
  EXPECT_EQ(lists.dnsblServers[0].zone, "zen.example");
}

TEST(CliCommands, BadInputIsNamedAndChangesNothing) {
  test::DataFolder folder;
  ASSERT_EQ(Cli(folder, {"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n").code, 0);
  ASSERT_EQ(Cli(folder, {"dnsbl", "add", "zen.example"}).code, 0);
  const std::string before = test::ReadFile(folder / "sorvane.cfg");

  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  // Each case must exit with code 2, put its message on standard error, and leave sorvane.cfg byte
  // for byte as before. 99999999999 is too large for a whole number, and a password with outer
  // spaces is refused because they would not survive.
  const std::vector<Case> cases = {
      {{"set", "Colour", "red"}, "", "unknown key 'Colour'"},
      {{"set", "CheckMail", "ten"}, "", "CheckMail takes a whole number, not 'ten'"},
      {{"set", "CheckMail", "99999999999"}, "", "whole number"},
      {{"set", "AutoDelete", "2"}, "", "AutoDelete takes 0 or 1"},
      {{"set", "QuarantinePath", ""}, "", "QuarantinePath must not be empty"},
      {{"set", "AuthPasswd", "visible"}, "", "not the command line"},
      {{"set", "AuthPasswd"}, "", "none came"},
      {{"account", "add", "--server", "pop", "--user", "u"}, "pw\n", "account add needs --name"},
      {{"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n", "exists already"},
      {{"account", "add", "--name", "N", "--server", "pop", "--user", "u", "--address", "nobody"},
       "pw\n",
       "has no '@'"},
      {{"account", "add", "--name", "N", "--server", "u@pop", "--user", "u"}, "pw\n", "not a server name"},
      {{"account", "add", "--name", "N", "--server", "pop", "--user", "u"}, " padded \n", "cannot be kept"},
      {{"account", "remove", "Nobody"}, "", "no account named 'Nobody'"},
      {{"account", "rename"}, "", "unknown account command"},
      {{"dnsbl", "add", "zen.example"}, "", "listed already"},
      {{"dnsbl", "remove", "other.example"}, "", "is not listed"},
      {{"dnsbl", "add", "two words"}, "", "is not a DNS zone"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(folder, c.args, c.input);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg"), before) << c.message;
  }
}

TEST(CliCommands, ClassifyPrintsOneLinePerFileAndLearnsOnlyWithSave) {
  test::DataFolder folder;
  const std::string demo = std::string(SORVANE_INSTALL_DATA) + "/demo";
  const std::string junk = demo + "/29-parcel-customs-fee.eml";
  const std::string receipt = demo + "/22-bookshop-order-receipt.eml";
  const std::string plain = demo + "/01-note-from-sister.eml";

  // Files are handled in the order given. missing.eml is reported on standard error and gets no
  // row, so four paths give three rows and exit code 0.
  CliRun run = Cli(folder, {"classify", receipt, junk, "missing.eml", plain});
  EXPECT_EQ(run.code, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // getline drops an empty last field, so a line ending in a tab gets one appended to keep four
    // fields.
    if (line.back() == '\t') fields.emplace_back();
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 3u) << run.out;
  // The scam junks its sender and teaches its links: the earlier receipt
  // shares the shop's link and is re-marked.
  EXPECT_EQ(rows[0], (std::vector<std::string>{receipt, "URL", "", "DJB"}));
  EXPECT_EQ(rows[1][0], junk);
  EXPECT_EQ(rows[1][1], "Spam");
  EXPECT_EQ(rows[1][2].rfind("Dict: ", 0), 0u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{plain, "", "", "-"}));
  EXPECT_NE(run.err.find("cannot read 'missing.eml'"), std::string::npos) << run.err;
  // Without --save nothing learned reaches disk, so reject.dat is never created.
  EXPECT_FALSE(test::Exists(folder / "reject.dat"));

  // With --save a whole folder is classified, and the sender and link learned from the scam are
  // written to reject.dat and URL.dat with CRLF endings.
  run = Cli(folder, {"classify", "--save", demo});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(demo + "/30-dinner-friday-reply.eml\t"), std::string::npos);
  EXPECT_NE(test::ReadFile(folder / "reject.dat").find("notice@parcel-tracking-service.test\r\n"), std::string::npos);
  EXPECT_NE(test::ReadFile(folder / "URL.dat").find(" http://parcel-tracking-service.test/pay/\r\n"),
            std::string::npos);
}

// The control bytes of `text` other than TAB and LF, as "\xHH" texts.
// A sender controls the subject and names, and whoever fills a folder the
// file names: none of their control bytes reaches the terminal or breaks
// the one line of four fields per file.
TEST(CliCommands, HostileNamesAndSubjectsStayOneEscapedLinePerMessage) {
  test::DataFolder folder;
  test::ScratchFolder inbox;
  // The name holds a tab and a newline besides other control bytes, either of which would split a
  // field or a row if printed raw.
  const std::string hostileName = "a\x1b]0;owned\x07\tb\nc.eml";
  test::WriteFile(inbox / hostileName,
                  "From: \"Evil\x1b[2J\t\x07\" <bcdfgh@spam.example>\r\n"
                  "Subject: Cheap V1agra \x1b[31m\x07\there\r\n"
                  "\r\nbody\r\n");
  test::WriteFile(inbox / "b.eml", "From: ann@example.org\r\nSubject: Lunch\r\n\r\nSee you.\r\n");

  // The missing path also carries a control byte, and it must be shown escaped in the error
  // message.
  CliRun run = Cli(folder, {"classify", inbox.path().string(), "missing\x1b[8m.eml"});
  EXPECT_EQ(run.code, 0) << run.err;
  // RawControls lists any control bytes left unescaped; an empty list means all were escaped.
  EXPECT_EQ(test::RawControls(run.out), std::vector<std::string>{}) << run.out;
  EXPECT_EQ(test::RawControls(run.err), std::vector<std::string>{}) << run.err;
  const auto rows = test::TabRows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  for (const auto& row : rows) EXPECT_EQ(row.size(), 4u) << run.out;
  // Each control byte becomes \x with two hex digits, tab and newline included, so the name stays
  // one field.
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
  // With umask 022, new folders would be 0755 and files 0644, so privacy must come from the
  // program setting modes itself.
  test::ScopedUmask usualUmask(022);
  test::ScratchFolder scratch;
  const std::filesystem::path data = scratch / "data";
  const std::string demo = std::string(SORVANE_INSTALL_DATA) + "/demo";

  ASSERT_EQ(Cli(data, {"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n").code, 0);
  ASSERT_EQ(Cli(data, {"classify", "--save", demo}).code, 0);
  ASSERT_TRUE(test::Exists(data / "reject.dat"));
  EXPECT_EQ(test::ModeOf(data), 0700u);
  EXPECT_EQ(test::NotPrivate(data), std::vector<std::string>{});

  // Opens the folder to 0755, as an older program might have left it; the next run of any command
  // makes it 0700 again.
  std::filesystem::permissions(data, std::filesystem::perms(0755));
  EXPECT_EQ(Cli(data, {"account", "list"}).code, 0);
  EXPECT_EQ(test::ModeOf(data), 0700u);
}

TEST(CliCommands, QuarantineListsTheIndexNewestFirstAndRestoreNamesEachProblem) {
  test::DataFolder folder;
  ASSERT_EQ(Cli(folder, {"account", "add", "--name", "Home", "--server", "pop", "--user", "u"}, "pw\n").code, 0);
  // Each index line gives a date, the quoted path, the result ("-" for none), the received date,
  // then Acct:, From: and Subject: fields.
  test::WriteFile(folder / "Quarantine/Quarantine.lst",
                  "01/02/26 \"Quarantine/a\" Spam Mon, 1 Feb Acct:me@x.org From:\"Ann\" <ann@x.org> Subject:Hi\r\n"
                  "01/03/26 \"Quarantine/b\" - Tue, 2 Feb Acct:- From:bob@y.org Subject:Re: Hi\r\n");

  const CliRun list = Cli(folder, {"quarantine"});
  EXPECT_EQ(list.code, 0) << list.err;
  // Entries are listed newest first, against file order, tab separated. The "-" result becomes
  // empty, Acct:- stays "-", and a From with no display name repeats the address as the name.
  EXPECT_EQ(list.out,
            "01/03/26\tQuarantine/b\t\tTue, 2 Feb\t-\tbob@y.org\tbob@y.org\tRe: Hi\n"
            "01/02/26\tQuarantine/a\tSpam\tMon, 1 Feb\tme@x.org\tAnn\tann@x.org\tHi\n");

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // Usage mistakes exit with 2; a restore that cannot go ahead exits with 1.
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
}

}  // namespace
}  // namespace sorvane::store
