#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/ScriptedTransport.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater::test {

// An update server and surroundings played in memory: every transport the
// check makes is a ScriptedTransport, and each wait plays the server's side
// until the check's condition holds: the connect completes, the request is
// recorded, the reply for its path is sent and the connection closed, and
// the client must have written nothing more. A wait with nothing left to
// play is a test failure (the check would hang).
class ScriptedUpdaterHost : public UpdaterHost {
 public:
  struct Reply {
    std::string body;
    bool close = true;  // false: the server keeps the connection open
  };

  // Replies by request path ("/list.txt"); an unknown path gets an empty
  // reply and a close.
  std::map<std::string, Reply> replies;
  int connectFailsAtOnce = 0;   // Connect returns false with this error
  int connectFailsLater = 0;    // OnConnect reports this error
  size_t readChunk = 0;         // bytes per read (0: as many as asked)
  // Called with each request's path once it has been recorded.
  std::function<void(const std::string& path)> onRequest;
  // Called when a wait has nothing to play (the dialog's final wait).
  std::function<void()> whenIdle;

  std::vector<std::string> requests;                        // the bytes of each request
  std::vector<std::string> paths;                           // their paths
  std::vector<std::pair<std::string, std::string>> messages;  // (caption, text)
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;

  std::unique_ptr<common::Transport> MakeTransport() override;
  void WaitUntil(const std::function<bool()>& done) override;
  void Pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.emplace_back(caption, text);
  }
  bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    started.emplace_back(program, arguments);
    return true;
  }

 private:
  // Plays the next step of the server's side; false when there is none.
  bool Step();

  sorvane::test::ScriptedTransport* transport_ = nullptr;  // the newest; owned by its socket
  bool connected_ = false;
  bool replied_ = false;
  std::string path_;
};

}  // namespace sorvane::updater::test
