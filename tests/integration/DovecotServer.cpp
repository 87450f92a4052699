/*
 * Runs a private Dovecot POP3 server on loopback for one test and reads back what it did. Start()
 * checks SkipReason(), takes the mail user's ids, makes a temporary folder, has openssl make a CA
 * and a server certificate, lays out the Maildir and password file, then repeatedly picks ports,
 * writes dovecot.conf, forks Dovecot in the foreground in its own process group and polls until
 * both ports accept. Stop() and the destructor kill that group. The message, raw-log and log
 * helpers work directly on files under dir_, which every member shares with pid_, the ports and
 * the mail user's uid and gid.
 */
#include "integration/DovecotServer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Files.h"

namespace sorvane::integration {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Upper bound for one launch attempt; polling every kPollInterval gives up to about 1500 checks.
constexpr auto kStartDeadline = std::chrono::seconds(15);
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int kLaunchAttempts = 5;

// Truncates and writes the file, then sets its mode. A stream that failed to open or write fails
// the flush, so the result is false before chmod runs.
bool WriteWholeFile(const std::string& path, const std::string& text, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return ::chmod(path.c_str(), mode) == 0;
}

// Runs a program to completion with its output in `outputPath`; its exit
// status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& args, const std::string& outputPath) {
  // Built before fork so the child only has to exec.
  const std::vector<char*> argv = test::ArgvOf(args);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) test::ExecWithOutputTo(argv, outputPath);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A process killed by a signal counts as a failure (-1), like one that never ran.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the last `count` lines by walking back until count+1 newlines are seen. Example:
// "a\nb\nc\n" with count 2 stops at the newline after "a" and returns "b\nc\n". Shorter text comes
// back whole.
std::string LastLines(const std::string& text, size_t count) {
  size_t position = text.size();
  for (size_t seen = 0; position > 0 && seen <= count;) {
    --position;
    if (text[position] == '\n') ++seen;
  }
  return text.substr(position == 0 ? 0 : position + 1);
}

}  // namespace

model::MailAccount DovecotServer::Account(const std::string& name, const std::string& server) {
  model::MailAccount account;
  account.address = "user@example.net";
  account.name = name;
  account.user = kUser;
  account.password = kPassword;
  account.server = server;
  return account;
}

// Stop() runs first so no Dovecot process is still writing while the folder is removed.
DovecotServer::~DovecotServer() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

std::string DovecotServer::SkipReason() {
  // The checks run in order and the first failing one is the reason returned.
  if (::geteuid() != 0) {
    return "the Dovecot tests run only as root: Dovecot starts its own processes under the mail user "
           "and the Maildir must belong to that user";
  }
  if (test::FindProgram("dovecot").empty()) return "dovecot is not installed (packages dovecot-core, dovecot-pop3d)";
  if (test::FindProgram("openssl").empty()) return "openssl is not installed";
  if (::getpwnam("mail") == nullptr) return "there is no mail user on this machine";
  return {};
}

bool DovecotServer::Start() {
  error_.clear();
  if (std::string reason = SkipReason(); !reason.empty()) {
    error_ = reason;
    return false;
  }
  // SkipReason() has just confirmed that this entry exists, so the pointer is not null.
  const passwd* mail = ::getpwnam("mail");
  mailUid_ = mail->pw_uid;
  mailGid_ = mail->pw_gid;

  std::string pattern = (fs::temp_directory_path() / "sorvane-dovecot-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  // Dovecot's processes run as other users and must reach every file below.
  ::chmod(dir_.c_str(), 0755);
  // Either helper sets error_ itself when it returns false.
  if (!MakeCertificate() || !WriteFiles()) return false;

  // Each attempt picks fresh ports in Launch(). Any failure other than a port already in use ends
  // the loop on the first attempt.
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    if (Launch() && WaitUntilListening()) return true;
    Stop();
    // A port taken between choosing it and Dovecot binding it: try others.
    if ((LogText() + test::ReadFile(dir_ + "/dovecot.out")).find("Address already in use") == std::string::npos) break;
  }
  // error_ keeps the message from the last failing step. The log and client lines are appended for
  // the test's failure output.
  if (error_.empty()) error_ = "dovecot did not start";
  error_ += "\n" + Diagnostics();
  return false;
}

bool DovecotServer::MakeCertificate() {
  // A certificate authority of the test's own, and the server's certificate
  // signed by it: what a self-hosted server with a private CA has.
  const std::string openssl = test::FindProgram("openssl");
  // The CA key and the server key are both P-256 EC keys.
  const std::string ec = "ec_paramgen_curve:prime256v1";
  const std::vector<std::vector<std::string>> steps = {
      {openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", dir_ + "/ca-key.pem", "-out",
       caFile(), "-days", "2", "-subj", "/CN=Sorvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
       "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      {openssl, "req", "-new", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", keyFile(), "-out",
       dir_ + "/server.csr", "-subj", "/CN=localhost"},
      {openssl, "x509", "-req", "-in", dir_ + "/server.csr", "-CA", caFile(), "-CAkey", dir_ + "/ca-key.pem",
       "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile", dir_ + "/server.ext"},
  };
  if (!WriteWholeFile(dir_ + "/server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n", 0644)) {
    error_ = "cannot write the certificate's extensions";
    return false;
  }
  for (const std::vector<std::string>& step : steps) {
    // All steps share one output file, so a failure reports only the output of the step that
    // failed.
    if (RunProgram(step, dir_ + "/openssl.out") != 0) {
      error_ = "openssl could not make the certificates:\n" + test::ReadFile(dir_ + "/openssl.out");
      return false;
    }
  }
  // Dovecot's processes run as other users and must be able to read the key as well as the
  // certificates.
  for (const std::string& path : {caFile(), certFile(), keyFile()}) ::chmod(path.c_str(), 0644);
  return true;
}

bool DovecotServer::WriteFiles() {
  std::error_code failed;
  // Creating the subfolders also creates dir_/mail and the user's Maildir above them.
  for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(MaildirPath() + "/" + sub, failed);
  fs::create_directories(dir_ + "/rawlog", failed);
  if (failed) {
    error_ = "cannot make the Maildir: " + failed.message();
    return false;
  }
  // Dovecot opens the Maildir and writes raw logs as the mail user (the userdb's uid and gid), so
  // each folder is handed to that user.
  for (const std::string& path : {dir_ + "/mail", MaildirPath(), MaildirPath() + "/new", MaildirPath() + "/cur",
                                  MaildirPath() + "/tmp", dir_ + "/rawlog"}) {
    ::chmod(path.c_str(), 0755);
    if (::chown(path.c_str(), mailUid_, mailGid_) != 0) {
      error_ = "cannot give " + path + " to the mail user: " + std::strerror(errno);
      return false;
    }
  }
  // passwd-file format "user:{PLAIN}password": the password is stored as plain text for the passdb
  // below.
  if (!WriteWholeFile(dir_ + "/passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n", 0644)) {
    error_ = "cannot write the password file";
    return false;
  }
  return true;
}

bool DovecotServer::Launch() {
  // Each call may return a port that another process takes before Dovecot binds it. Start()
  // retries with new ports when the log shows "Address already in use".
  plainPort_ = test::FreeLoopbackPort();
  tlsPort_ = test::FreeLoopbackPort();
  while (tlsPort_ == plainPort_) tlsPort_ = test::FreeLoopbackPort();
  if (plainPort_ == 0 || tlsPort_ == 0) {
    error_ = "no free loopback port";
    return false;
  }
  // first_valid_uid = 1 allows the mail user's uid. disable_plaintext_auth = no lets PLAIN work on
  // the port without TLS. rawlog_dir makes Dovecot write each session's client lines to a .in file
  // read by SessionCommands(). The UIDL is the message UID and UIDVALIDITY as eight hex digits
  // each.
  std::ostringstream conf;
  conf << "base_dir = " << dir_ << "/run\n"
       << "state_dir = " << dir_ << "/state\n"
       << "log_path = " << dir_ << "/dovecot.log\n"
       << "protocols = pop3\n"
       << "listen = 127.0.0.1\n"
       << "ssl = yes\n"
       << "ssl_cert = <" << certFile() << "\n"
       << "ssl_key = <" << keyFile() << "\n"
       << "auth_verbose = yes\n"
       << "disable_plaintext_auth = no\n"
       << "auth_mechanisms = plain\n"
       << "first_valid_uid = 1\n"
       << "mail_location = maildir:" << dir_ << "/mail/%u\n"
       << "pop3_uidl_format = %08Xu%08Xv\n"
       << "rawlog_dir = " << dir_ << "/rawlog\n"
       << "passdb {\n  driver = passwd-file\n  args = " << dir_ << "/passwd\n}\n"
       << "userdb {\n  driver = static\n  args = uid=" << mailUid_ << " gid=" << mailGid_ << " home=" << dir_
       << "/mail/%u\n}\n"
       << "service pop3-login {\n"
       << "  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << plainPort_ << "\n  }\n"
       << "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = " << tlsPort_ << "\n    ssl = yes\n  }\n"
       << "}\n";
  const std::string confPath = dir_ + "/dovecot.conf";
  if (!WriteWholeFile(confPath, conf.str(), 0644)) {
    error_ = "cannot write " + confPath;
    return false;
  }

  // -F keeps Dovecot in the foreground, so pid_ stays the master process that waitpid and kill act
  // on.
  const std::vector<std::string> args = {test::FindProgram("dovecot"), "-F", "-c", confPath};
  const std::vector<char*> argv = test::ArgvOf(args);
  const std::string outPath = dir_ + "/dovecot.out";
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Dovecot goes down with the test process, even when that one crashes,
    // and its processes form a group that Stop() can end at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test process died before prctl took effect, no signal would ever come, so the child
    // leaves instead.
    if (::getppid() != parent) ::_exit(1);
    ::setpgid(0, 0);
    // From here the child only execs; the parent records the pid.
    test::ExecWithOutputTo(argv, outPath);
  }
  pid_ = pid;
  return true;
}

bool DovecotServer::WaitUntilListening() {
  const auto deadline = Clock::now() + kStartDeadline;
  while (Clock::now() < deadline) {
    int status = 0;
    // WNOHANG reaps a master that exited early without blocking. Clearing pid_ stops Stop() from
    // killing or waiting on a reaped pid.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "dovecot exited during start-up:\n" + test::ReadFile(dir_ + "/dovecot.out");
      return false;
    }
    // Both ports must accept; the plain one alone does not show that the TLS listener is up.
    if (test::LoopbackPortAccepts(plainPort_) && test::LoopbackPortAccepts(tlsPort_)) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  error_ = "dovecot did not listen on ports " + std::to_string(plainPort_) + " and " + std::to_string(tlsPort_) +
           " in time";
  return false;
}

void DovecotServer::Stop() {
  // Nothing runs before Launch() or after an earlier Stop(), so repeated calls are harmless.
  if (pid_ <= 0) return;
  // A graceful stop waits about a second for Dovecot's helper processes; the
  // test has nothing left to lose, so the whole group goes at once.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  // The master is also killed on its own in case it had not yet made its own group. Waiting reaps
  // it, so no zombie stays behind.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string DovecotServer::MaildirPath() const { return dir_ + "/mail/" + kUser; }

void DovecotServer::AddMessage(const std::string& text) {
  // Only a CR directly before LF is dropped; a lone CR stays. Example: "a\r\nb" is stored as
  // "a\nb\n".
  std::string stored;
  stored.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    stored += text[i];
  }
  if (stored.empty() || stored.back() != '\n') stored += '\n';

  // Maildir delivery: write into tmp/, then rename into new/.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // Seconds, a per-object counter and the pid keep names unique even for several messages in one
  // second.
  const std::string name =
      std::to_string(seconds) + ".M" + std::to_string(++fileCounter_) + "P" + std::to_string(::getpid()) + ".sorvane";
  const std::string tmpPath = MaildirPath() + "/tmp/" + name;
  const std::string newPath = MaildirPath() + "/new/" + name;
  // The rename happens only after writing and chown succeed, so Dovecot never sees a half-written
  // file in new/.
  if (!WriteWholeFile(tmpPath, stored, 0644) || ::chown(tmpPath.c_str(), mailUid_, mailGid_) != 0 ||
      ::rename(tmpPath.c_str(), newPath.c_str()) != 0) {
    error_ = "cannot store message " + name + ": " + std::strerror(errno);
  }
}

// A missing folder yields no entries instead of an exception. Sorting by full path puts cur/
// before new/, so an index can shift once Dovecot moves a message from new/ into cur/.
std::vector<std::string> DovecotServer::MessageFiles() const {
  std::vector<std::string> files;
  for (const char* sub : {"cur", "new"}) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(MaildirPath() + "/" + sub, ignored)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> DovecotServer::MessageTexts() const {
  std::vector<std::string> texts;
  for (const std::string& path : MessageFiles()) texts.push_back(test::ReadFile(path));
  return texts;
}

// Counts only files that both contain the text and were unlinked.
int DovecotServer::RemoveMessagesContaining(const std::string& needle) {
  int removed = 0;
  for (const std::string& path : MessageFiles()) {
    if (test::ReadFile(path).find(needle) != std::string::npos && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

// The index is into a fresh MessageFiles() list, so it refers to the Maildir as it is at this
// moment.
bool DovecotServer::RemoveMessageAt(size_t index) {
  std::vector<std::string> files = MessageFiles();
  return index < files.size() && ::unlink(files[index].c_str()) == 0;
}

std::vector<std::vector<std::string>> DovecotServer::SessionCommands() const {
  // Each line of a raw log reads "<seconds>.<micro> <client line>".
  struct Session {
    // Time of the session's first line, used only to order sessions.
    double start = 0;
    std::vector<std::string> lines;
  };
  std::vector<Session> sessions;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir_ + "/rawlog", ignored)) {
    if (entry.path().extension() != ".in") continue;
    Session session;
    std::istringstream in(test::ReadFile(entry.path().string()));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t space = line.find(' ');
      // Lines without a space have no timestamp and are skipped.
      if (space == std::string::npos) continue;
      // strtod reads the timestamp and stops at the space. Example: "12.000500 LIST" gives start
      // 12.0005 and stores the line "LIST".
      if (session.lines.empty()) session.start = std::strtod(line.c_str(), nullptr);
      session.lines.push_back(line.substr(space + 1));
    }
    // A raw log with no usable lines still becomes an empty session with start 0, sorted first.
    sessions.push_back(std::move(session));
  }
  // Stable sort keeps directory order for sessions with equal start times.
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const Session& a, const Session& b) { return a.start < b.start; });
  std::vector<std::vector<std::string>> result;
  for (Session& session : sessions) result.push_back(std::move(session.lines));
  return result;
}

int DovecotServer::LoggedOutSessions() const {
  // "pop3(user)<pid><session>: Info: Disconnected: Logged out top=..."
  std::istringstream in(LogText());
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // Counts every "Disconnected" line for this user's pop3 process, whatever reason follows it.
    if (line.find(std::string(" pop3(") + kUser + ")") != std::string::npos &&
        line.find("Disconnected") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

// Empty before Start() has made the folder.
std::string DovecotServer::LogText() const { return dir_.empty() ? std::string() : test::ReadFile(dir_ + "/dovecot.log"); }

std::string DovecotServer::Diagnostics(size_t logLines) const {
  std::ostringstream out;
  out << "--- dovecot log (last " << logLines << " lines) ---\n" << LastLines(LogText(), logLines);
  // Dovecot's console output holds start-up errors that happen before its log file exists.
  std::string console = dir_.empty() ? std::string() : test::ReadFile(dir_ + "/dovecot.out");
  if (!console.empty()) out << "--- dovecot output ---\n" << LastLines(console, logLines);
  int index = 0;
  for (const auto& session : SessionCommands()) {
    out << "--- client lines of session " << ++index << " ---\n";
    for (const std::string& line : session) out << line << "\n";
  }
  return out.str();
}

}  // namespace sorvane::integration
