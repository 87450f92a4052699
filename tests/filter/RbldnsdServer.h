#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace sorvane::test {

// A private rbldnsd on a loopback UDP port for one test, serving ip4set
// zones from its own folder. It runs in the foreground (as the rbldns user
// when the test runs as root, since rbldnsd refuses to run as root) under a
// guardian process that ends it when the test process ends, even by a crash;
// Stop() or the destructor stop both and remove the folder.
class RbldnsdServer {
 public:
  RbldnsdServer() = default;
  ~RbldnsdServer();
  RbldnsdServer(const RbldnsdServer&) = delete;
  RbldnsdServer& operator=(const RbldnsdServer&) = delete;

  // Why this machine cannot run the server; empty when it can.
  static std::string SkipReason();

  // Writes one ip4set file per zone (zone name -> file text), starts rbldnsd
  // and waits until it has loaded them. False with error() set otherwise.
  bool Start(const std::map<std::string, std::string>& zones);
  void Stop();

  // "127.0.0.1:PORT", as a resolver's name server.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  bool Launch(const std::map<std::string, std::string>& zones);
  bool WaitUntilReady();
  std::string Output() const;

  std::string dir_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;     // the guardian
  int lifeline_ = -1;  // its pipe; closing it ends guardian and server
};

// A loopback UDP port that takes queries and never answers: a name server
// that has died without closing its socket. Closed with the object.
class SilentUdpPort {
 public:
  SilentUdpPort();
  ~SilentUdpPort();
  SilentUdpPort(const SilentUdpPort&) = delete;
  SilentUdpPort& operator=(const SilentUdpPort&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback UDP port nobody listens on right now.
int FreeUdpPort();

}  // namespace sorvane::test
