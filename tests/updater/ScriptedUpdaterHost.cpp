/*
 * A scripted server for the updater's network code, driven one step at a time. MakeTransport gives
 * the updater a ScriptedTransport and resets the per-connection state. On the first Step after the
 * client connects, the connect completes and the request and its path are recorded. The next Step
 * sends the reply scripted for that path, then closes. WaitUntil calls Step until its condition
 * holds, falls back to whenIdle when Step has nothing to do, and fails otherwise.
 */
#include "updater/ScriptedUpdaterHost.h"

#include <gtest/gtest.h>

namespace sorvane::updater::test {

namespace {

// Caps WaitUntil so that a wait that never ends fails the test instead of hanging.
constexpr int kMostSteps = 1000;

// "GET http://host:port/path\r\n\r\n" -> "/path".
std::string RequestPath(const std::string& request) {
  size_t scheme = request.find("://");
  if (scheme == std::string::npos) return {};
  size_t slash = request.find('/', scheme + 3);
  size_t end = request.find("\r\n");
  // An empty path results when there is no scheme, no CRLF, or no slash before the first CRLF.
  if (slash == std::string::npos || end == std::string::npos || slash > end) return {};
  return request.substr(slash, end - slash);
}

}  // namespace

std::unique_ptr<common::Transport> ScriptedUpdaterHost::MakeTransport() {
  auto transport = std::make_unique<sorvane::test::ScriptedTransport>();
  transport->connectFailsWith = connectFailsAtOnce;
  transport->SetReadChunk(readChunk);
  transport_ = transport.get();
  connected_ = false;
  replied_ = false;
  path_.clear();
  return transport;
}

bool ScriptedUpdaterHost::Step() {
  // Nothing happens until the updater has made a transport and called connect on it.
  if (transport_ == nullptr || transport_->connectCalls == 0) return false;
  if (!connected_) {
    connected_ = true;
    transport_->CompleteConnect(connectFailsLater);
    std::string written = transport_->TakeWritten();
    if (!written.empty()) {
      requests.push_back(written);
      path_ = RequestPath(written);
      paths.push_back(path_);
      if (onRequest) onRequest(path_);
    }
    return true;
  }
  if (!replied_ && !transport_->closed) {
    replied_ = true;
    auto reply = replies.find(path_);
    // A path with no scripted reply gets the connection closed without any data.
    bool close = reply == replies.end() || reply->second.close;
    if (reply != replies.end()) transport_->ServerSends(reply->second.body);
    if (close && !transport_->closed) transport_->PeerCloses();
    std::string more = transport_->TakeWritten();
    // The client must write only its one request per connection.
    EXPECT_TRUE(more.empty()) << "the client wrote after its request: " << more;
    return true;
  }
  return false;
}

void ScriptedUpdaterHost::WaitUntil(const std::function<bool()>& done) {
  for (int step = 0; !done(); ++step) {
    if (step == kMostSteps) {
      ADD_FAILURE() << "the wait never ends";
      return;
    }
    if (Step()) continue;
    if (whenIdle) {
      whenIdle();
      continue;
    }
    ADD_FAILURE() << "the check waits, but the server has nothing more to do";
    return;
  }
}

}  // namespace sorvane::updater::test
