#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::integration {

// A TCP relay on a loopback port in front of another loopback port that
// holds back every chunk it reads for a fixed time before passing it on, in
// each direction, keeping the byte order: a slow network link without
// traffic shaping in the kernel. Chunks overlap in flight, so the delay adds
// to every round trip but does not limit throughput.
//
// It counts the round trips of each connection: the chunks a client sends
// while nothing is on its way back to it, that is, after it has had every
// reply so far (a client that waits for each reply before its next command
// makes one per command; one that keeps commands in flight makes few).
class DelayProxy {
 public:
  DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // Listens on a free loopback port; false with error() set when it cannot.
  bool Start();
  // Closes the listening socket and every relayed connection.
  void Stop();

  int port() const { return port_; }
  // Round trips of every connection relayed so far, in the order accepted.
  std::vector<long> RoundTrips();
  const std::string& error() const { return error_; }

 private:
  struct Connection;
  void AcceptLoop();

  int targetPort_;
  std::chrono::milliseconds delay_;
  int listenFd_ = -1;
  int port_ = 0;
  std::string error_;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace sorvane::integration
