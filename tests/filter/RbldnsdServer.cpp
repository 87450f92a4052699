/*
 * Runs a private rbldnsd for tests and supplies loopback UDP ports. Start checks SkipReason, makes
 * a temporary folder the rbldns user can read, writes one zone file per zone, and then tries
 * Launch followed by WaitUntilReady up to five times, retrying only when the output reports a port
 * in use. Launch forks a guardian into its own process group; the guardian forks rbldnsd with
 * output to a file and watches a pipe whose write end the test keeps. WaitUntilReady polls that
 * file, and Stop kills the group and reaps the guardian.
 */
#include "filter/RbldnsdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace sorvane::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr int kLaunchAttempts = 5;
constexpr const char* kUser = "rbldns";

// sin_port is left at 0 by value-initialisation, so the kernel picks a free loopback port, which
// getsockname then reads back. Returns the bound descriptor, or -1 with port left untouched.
int BoundUdpSocket(int& port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// Returns 0 on failure. The port is freed at once, so another process may take it before rbldnsd
// binds it; Start's retry covers that case.
int FreeUdpPort() {
  int port = 0;
  int fd = BoundUdpSocket(port);
  if (fd < 0) return 0;
  ::close(fd);
  return port;
}

// If binding fails, fd_ stays -1 and port_ stays 0.
SilentUdpPort::SilentUdpPort() { fd_ = BoundUdpSocket(port_); }

SilentUdpPort::~SilentUdpPort() {
  if (fd_ >= 0) ::close(fd_);
}

RbldnsdServer::~RbldnsdServer() {
  // The processes are stopped before their folder is removed, and removal errors are ignored so
  // that the destructor cannot throw.
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

std::string RbldnsdServer::SkipReason() {
  if (FindProgram("rbldnsd").empty()) return "rbldnsd is not installed (Debian package rbldnsd)";
  // As root, rbldnsd is run with -u rbldns, so that user must exist.
  if (::geteuid() == 0 && ::getpwnam(kUser) == nullptr)
    return "rbldnsd will not run as root and there is no rbldns user to run it as";
  return {};
}

bool RbldnsdServer::Start(const std::map<std::string, std::string>& zones) {
  error_.clear();
  if (std::string reason = SkipReason(); !reason.empty()) {
    error_ = reason;
    return false;
  }
  std::string pattern = (fs::temp_directory_path() / "sorvane-rbldnsd-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  // rbldnsd reads its zones after it has become the rbldns user.
  ::chmod(dir_.c_str(), 0755);
  for (const auto& [zone, text] : zones) {
    const std::string path = dir_ + "/" + zone + ".zone";
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0644);
  }
  // Each attempt picks a fresh port, up to kLaunchAttempts = 5.
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    if (Launch(zones) && WaitUntilReady()) return true;
    Stop();
    // A port taken between choosing it and rbldnsd binding it: try another.
    if (Output().find("in use") == std::string::npos) break;
  }
  if (error_.empty()) error_ = "rbldnsd did not start";
  // The server's output is appended to the error for diagnosis.
  error_ += "\n" + Output();
  return false;
}

bool RbldnsdServer::Launch(const std::map<std::string, std::string>& zones) {
  port_ = FreeUdpPort();
  if (port_ == 0) {
    error_ = "no free loopback port";
    return false;
  }
  std::vector<std::string> args = {
      FindProgram("rbldnsd"), "-n", "-b", "127.0.0.1/" + std::to_string(port_), "-w", dir_};
  if (::geteuid() == 0) {
    args.push_back("-u");
    args.push_back(kUser);
  }
  // Each zone is served as an ip4set from its file: a zone "bl" gives "bl:ip4set:bl.zone".
  for (const auto& [zone, text] : zones) args.push_back(zone + ":ip4set:" + zone + ".zone");
  const std::vector<char*> argv = test::ArgvOf(args);

  // The file is truncated before each launch so that an earlier attempt's "in use" or " started ("
  // is not read again.
  const std::string outPath = dir_ + "/rbldnsd.out";
  ::truncate(outPath.c_str(), 0);
  // rbldnsd gives up root for the rbldns user, and with it any parent-death
  // signal: a guardian process stays between the test and the server and
  // ends the server when the test process goes, however it goes (the pipe
  // it watches then reaches its end).
  int lifeline[2];
  // With O_CLOEXEC, neither pipe end passes into rbldnsd through exec, so only the test holds the
  // write end and only the guardian the read end.
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    ::close(lifeline[0]);
    ::close(lifeline[1]);
    return false;
  }
  if (pid == 0) {
    ::close(lifeline[1]);
    ::setpgid(0, 0);
    // The guardian first closed its copy of the write end and made its own group, so Stop's
    // kill(-pid_) reaches both the guardian and the server, and end-of-file arrives only when the
    // test's end closes.
    const pid_t server = ::fork();
    if (server < 0) ::_exit(1);
    if (server == 0) test::ExecWithOutputTo(argv, outPath);
    pollfd watch{lifeline[0], POLLIN, 0};
    // Every 100 ms poll timeout, the guardian checks whether the server has exited; a read of 0
    // bytes, or an error, means no writer is left.
    for (;;) {
      int status = 0;
      if (::waitpid(server, &status, WNOHANG) == server) ::_exit(1);  // the server ended by itself
      if (::poll(&watch, 1, 100) > 0) {
        char byte;
        if (::read(lifeline[0], &byte, 1) <= 0) break;  // the test process is gone
      }
    }
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    ::_exit(0);
  }
  ::close(lifeline[0]);
  // The write end stays open for the server's lifetime; closing it, or the test process dying,
  // makes the guardian kill the server.
  lifeline_ = lifeline[1];
  pid_ = pid;
  return true;
}

bool RbldnsdServer::WaitUntilReady() {
  // rbldnsd says "started" once the zones are loaded and the socket is bound.
  const auto deadline = Clock::now() + kStartDeadline;
  while (Clock::now() < deadline) {
    int status = 0;
    // The guardian exits only once the server has ended or the pipe has closed, so reaping it here
    // means start-up failed.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "rbldnsd exited during start-up";
      return false;
    }
    // Readiness is detected from the " started (" text in the output file.
    if (Output().find(" started (") != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  error_ = "rbldnsd did not start in time";
  return false;
}

void RbldnsdServer::Stop() {
  // With no guardian running, there is nothing to stop.
  if (pid_ <= 0) return;
  // The guardian and the server form one process group.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  // The guardian is also signalled directly, in case it has not yet made its own group; the
  // guardian is then reaped so that no zombie is left.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (lifeline_ >= 0) ::close(lifeline_);
  lifeline_ = -1;
}

std::string RbldnsdServer::Output() const {
  // Reads the whole output file; a missing file gives an empty string.
  std::ifstream in(dir_ + "/rbldnsd.out", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sorvane::test
