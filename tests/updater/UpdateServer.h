#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::updater::test {

// The update server for the flow tests: on a loopback port and its own
// thread, it answers the updater's one-line request "GET <address>" with the
// bare body served for the address's path, then closes; an unknown path is
// closed without a byte.
class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Listens on 127.0.0.1 at a free port; false when it could not.
  bool Start();
  int port() const { return port_; }

  // What a request for `path` ("/list.txt") gets from now on.
  void Serve(const std::string& path, const std::string& body);
  // The paths requested so far, in order.
  std::vector<std::string> Paths() const;

 private:
  class Thread;
  std::string BodyFor(const std::string& path, bool& known) const;
  void Record(const std::string& path);

  std::unique_ptr<Thread> thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::vector<std::string> paths_;
};

}  // namespace sorvane::updater::test
