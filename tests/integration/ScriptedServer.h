#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

class QTcpSocket;

namespace sorvane::integration {

// One thing the scripted server does.
struct ServerAction {
  enum class Kind { Send, Close, Flood };
  Kind kind = Kind::Send;
  std::string bytes;      // Send: written as they are
  size_t floodBytes = 0;  // Flood: this many bytes without a line end, written as the peer takes them

  static ServerAction Send(std::string bytes) { return {Kind::Send, std::move(bytes), 0}; }
  static ServerAction Close() { return {Kind::Close, {}, 0}; }
  static ServerAction Flood(size_t count) { return {Kind::Flood, {}, count}; }
};
using ServerActions = std::vector<ServerAction>;

// A misbehaving server on a loopback port, run on its own thread so that it
// answers whatever the test's thread is doing. It greets each connection,
// then asks the responder what to do about every client line (CR LF
// stripped); an empty answer is silence. Actions run in order: a Close waits
// until everything before it (a flood included) has been written.
class ScriptedServer {
 public:
  using Responder = std::function<ServerActions(const std::string& line)>;

  // The responder runs on the server's thread.
  ScriptedServer(ServerActions greeting, Responder responder);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Listens on 127.0.0.1 at a free port; false when it could not.
  bool Start() { return server_.Start(); }
  int port() const { return server_.port(); }

  // Every line the clients sent, in order.
  std::vector<std::string> ReceivedLines() const;
  // Lines received whose first word is `command` (not case-sensitive).
  int CountCommand(const std::string& command) const;
  // "C: ..." and "S: ..." lines (long replies shortened), for failure messages.
  std::string Transcript() const;

 private:
  // Runs on the server's thread for each new client.
  void Accept(QTcpSocket* socket);
  void Record(const std::string& line, bool fromClient);

  ServerActions greeting_;
  Responder responder_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<std::string> transcript_;
  // Last, so that its thread has stopped before what it uses goes.
  test::LoopbackServer server_;
};

// A well-behaved POP3 mailbox for the scripted server: answers USER, PASS,
// STAT, LIST, UIDL, TOP, RETR, DELE, NOOP and QUIT. Fault tests wrap it and
// change the answers they care about.
class FakeMailbox {
 public:
  // Messages with CR LF line ends; message n is messages[n - 1].
  explicit FakeMailbox(std::vector<std::string> messages);

  static ServerActions Greeting() { return {ServerAction::Send("+OK scripted POP3 server ready\r\n")}; }
  ServerActions Answer(const std::string& line) const;

  // The unique id the mailbox gives message n.
  static std::string Uid(int number) { return "uid-" + std::to_string(number); }
  // The data lines of "TOP n lines" (dot-stuffed, without "+OK" and ".").
  std::string TopData(int number, int lines) const;
  size_t count() const { return messages_.size(); }

 private:
  std::vector<std::string> messages_;
};

// "."-stuffs a CR LF text for the wire.
std::string DotStuffed(const std::string& text);

}  // namespace sorvane::integration
