#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

class QTcpSocket;

namespace sorvane::updater::test {

// The update server for the flow tests: on a loopback port and its own
// thread, it answers the updater's one-line request "GET <address>" with the
// bare body served for the address's path, then closes; an unknown path is
// closed without a byte. An endless body is sent until the client stops
// reading (or far past any bound of the updater).
class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Listens on 127.0.0.1 at a free port; false when it could not.
  bool Start() { return server_.Start(); }
  int port() const { return server_.port(); }

  // What a request for `path` ("/list.txt") gets from now on.
  void Serve(const std::string& path, const std::string& body);
  // A request for `path` gets `piece` over and over.
  void ServeEndless(const std::string& path, const std::string& piece);
  // The paths requested so far, in order.
  std::vector<std::string> Paths() const;

 private:
  // Run on the server's thread.
  void Accept(QTcpSocket* socket);
  void Answer(QTcpSocket* socket);
  // Keeps an endless body flowing: tops up what waits to be written.
  static void SendMore(QTcpSocket* socket, const std::string& piece);

  struct Body {
    std::string bytes;
    bool endless = false;  // `bytes` repeated without end
  };
  std::optional<Body> BodyFor(const std::string& path) const;
  void Record(const std::string& path);

  mutable std::mutex mutex_;
  std::map<std::string, Body> bodies_;
  std::vector<std::string> paths_;
  // Last, so that its thread has stopped before what it uses goes.
  sorvane::test::LoopbackServer server_;
};

}  // namespace sorvane::updater::test
