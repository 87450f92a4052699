#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>

class QTcpSocket;

namespace sorvane::test {

// A QTcpServer on 127.0.0.1 at a free port, with a std::thread and an event
// loop of its own, so that it answers whatever the test's thread is doing.
// Each new connection goes to the handler on that thread; the socket is a
// child of the server, and whatever the handler attaches to it (as its
// children) dies with it when the server stops.
//
// Nothing crosses threads through Qt's event queue: the port comes back by a
// promise and the loop quits on a polled flag, because the tests also run
// under ThreadSanitizer and Qt's own locks are invisible to it.
class LoopbackServer {
 public:
  using Handler = std::function<void(QTcpSocket* socket)>;

  explicit LoopbackServer(Handler onConnection);
  // Stops the loop and joins the thread; the server and its sockets go first.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Starts the thread and waits until it listens; false when it could not.
  bool Start();
  // The listening port, 0 before Start or when listening failed.
  int port() const { return port_; }

 private:
  void Run(std::promise<int>& listening);

  Handler onConnection_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

}  // namespace sorvane::test
