/*
 * Runs a line-based test server: each accepted socket gets a Connection that splits incoming bytes
 * into lines, records them, asks the shared responder what to do, and works the answers off a
 * queue in order. Pump is re-entered from bytesWritten, so a flood goes out only as fast as the
 * peer reads it and later actions wait behind it. Record keeps the client lines and a transcript
 * under a mutex, because the accessors are called from the test's thread while connections run on
 * the server's. DotStuffed and FakeMailbox supply a well-behaved POP3 mailbox as one such
 * responder.
 */
#include "integration/ScriptedServer.h"

#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <deque>
#include <sstream>

namespace sorvane::integration {

namespace {

// Keep at most this much queued in the socket while flooding, so the flood
// follows the peer's reading instead of piling up in our own memory.
constexpr qint64 kFloodQueue = 256 * 1024;
// Each flood write is at most this size, and the cap is checked before each write, so the socket's
// queue can pass kFloodQueue by up to one chunk.
constexpr size_t kFloodChunk = 64 * 1024;

// Keeps the first 200 bytes and appends the full size, so a 1000-byte reply becomes its first 200
// bytes plus "... (1000 bytes)".
std::string Shortened(const std::string& text) {
  constexpr size_t kShown = 200;
  if (text.size() <= kShown) return text;
  return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

// One client connection: collects its lines and works off the action queue.
// A child of its socket, so it goes with it.
class Connection : public QObject {
 public:
  // readyRead feeds lines in, bytesWritten resumes a paused flood, and disconnected stops Pump
  // from touching the socket again.
  Connection(QTcpSocket* socket, ScriptedServer::Responder& responder,
             std::function<void(const std::string&, bool)> record)
      : QObject(socket), socket_(socket), responder_(responder), record_(std::move(record)) {
    connect(socket_, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { closed_ = true; });
  }

  // New actions go behind anything still pending, so answers to a later line wait until an
  // unfinished flood is done.
  void Queue(const ServerActions& actions) {
    for (const ServerAction& action : actions) queue_.push_back(action);
    Pump();
  }

 private:
  // Bytes pile up across reads and only complete LF-ended lines leave the buffer: "USER a\r\nPA"
  // records "USER a" and keeps "PA". Lines are still recorded after a Close, but they get no
  // answer.
  void OnReadyRead() {
    buffer_ += socket_->readAll().toStdString();
    size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      record_(line, true);
      if (!closing_) Queue(responder_(line));
    }
  }

  // An action is popped only once it has finished. A flood lowers floodBytes in place, so when it
  // pauses the rest of it stays at the front of the queue for the next call.
  void Pump() {
    while (!queue_.empty() && !closed_) {
      ServerAction& action = queue_.front();
      switch (action.kind) {
        case ServerAction::Kind::Send:
          record_(action.bytes, false);
          socket_->write(action.bytes.data(), static_cast<qint64>(action.bytes.size()));
          break;
        case ServerAction::Kind::Flood:
          while (action.floodBytes > 0 && socket_->bytesToWrite() < kFloodQueue) {
            size_t piece = std::min(action.floodBytes, kFloodChunk);
            socket_->write(std::string(piece, 'x').data(), static_cast<qint64>(piece));
            action.floodBytes -= piece;
          }
          if (action.floodBytes > 0) return;  // bytesWritten brings us back
          record_("(a line of x without a line end)", false);
          break;
        // Setting closing_ and clearing the queue drops every action after the Close and stops
        // later client lines from queueing new answers.
        case ServerAction::Kind::Close:
          record_("(close)", false);
          closing_ = true;
          queue_.clear();
          socket_->disconnectFromHost();  // after the queued bytes are out
          return;
      }
      queue_.pop_front();
    }
  }

  QTcpSocket* socket_;
  ScriptedServer::Responder& responder_;
  std::function<void(const std::string&, bool)> record_;
  std::deque<ServerAction> queue_;
  std::string buffer_;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

ScriptedServer::ScriptedServer(ServerActions greeting, Responder responder)
    : greeting_(std::move(greeting)),
      responder_(std::move(responder)),
      server_([this](QTcpSocket* socket) { Accept(socket); }) {}

ScriptedServer::~ScriptedServer() = default;

// The Connection is parented to the socket and never deleted here. The greeting is queued before
// any client line can be read.
void ScriptedServer::Accept(QTcpSocket* socket) {
  auto record = [this](const std::string& line, bool fromClient) { Record(line, fromClient); };
  auto* connection = new Connection(socket, responder_, record);
  connection->Queue(greeting_);
}

// Server output is recorded when a Send is written, or once a flood has finished, and not byte for
// byte.
void ScriptedServer::Record(const std::string& line, bool fromClient) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fromClient) received_.push_back(line);
  transcript_.push_back((fromClient ? "C: " : "S: ") + Shortened(line));
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<std::string> ScriptedServer::ReceivedLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// The first word runs up to the first space, and lengths are compared before letters, so "user
// bob" counts for "USER" but "USERX" does not.
int ScriptedServer::CountCommand(const std::string& command) const {
  int count = 0;
  for (const std::string& line : ReceivedLines()) {
    std::string word = line.substr(0, line.find(' '));
    if (word.size() != command.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size(); ++i) same = same && std::toupper(word[i]) == std::toupper(command[i]);
    if (same) ++count;
  }
  return count;
}

// A newline is added only to entries that lack one, so a server line such as "+OK\r\n" keeps its
// own line end.
std::string ScriptedServer::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const std::string& line : transcript_) {
    out += line;
    if (out.back() != '\n') out += '\n';
  }
  return out;
}

// ---------------------------------------------------------------------------

std::string DotStuffed(const std::string& text) {
  // Doubles a "." only at the start of the text or right after an LF: "a\r\n.b" becomes
  // "a\r\n..b". A bare CR does not start a line here.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

FakeMailbox::FakeMailbox(std::vector<std::string> messages) : messages_(std::move(messages)) {}

std::string FakeMailbox::TopData(int number, int lines) const {
  const std::string& text = messages_.at(static_cast<size_t>(number - 1));
  size_t bodyStart = text.find("\r\n\r\n");
  if (bodyStart == std::string::npos) return DotStuffed(text);
  size_t end = bodyStart + 4;
  for (int i = 0; i < lines && end < text.size(); ++i) {
    size_t next = text.find("\r\n", end);
    end = next == std::string::npos ? text.size() : next + 2;
  }
  return DotStuffed(text.substr(0, end));
}

// Missing arguments stay 0, so UIDL, TOP, RETR and DELE without a number in range fall through to
// -ERR. DELE removes nothing, so a later LIST still shows the message.
ServerActions FakeMailbox::Answer(const std::string& line) const {
  std::istringstream in(line);
  std::string command;
  int number = 0;
  int lines = 0;
  in >> command >> number >> lines;
  for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int count = static_cast<int>(messages_.size());
  auto ok = [](const std::string& text) { return ServerActions{ServerAction::Send("+OK " + text + "\r\n")}; };
  const bool valid = number >= 1 && number <= count;

  // ok("") sends "+OK " with a trailing space before CR LF.
  if (command == "USER" || command == "PASS" || command == "NOOP") return ok("");
  if (command == "QUIT") return {ServerAction::Send("+OK bye\r\n"), ServerAction::Close()};
  if (command == "STAT") {
    size_t total = 0;
    for (const std::string& message : messages_) total += message.size();
    return ok(std::to_string(count) + " " + std::to_string(total));
  }
  if (command == "LIST") {
    std::string reply = "+OK " + std::to_string(count) + " messages\r\n";
    // Sizes are the byte counts of the stored texts, CR LF included, and the multi-line reply ends
    // with the "." line.
    for (int n = 1; n <= count; ++n) reply += std::to_string(n) + " " + std::to_string(messages_[n - 1].size()) + "\r\n";
    return {ServerAction::Send(reply + ".\r\n")};
  }
  if (command == "UIDL" && valid) return ok(std::to_string(number) + " " + Uid(number));
  // With no line count, lines stays 0 and TOP returns only the header block and the empty line.
  if (command == "TOP" && valid) return {ServerAction::Send("+OK\r\n" + TopData(number, lines) + ".\r\n")};
  if (command == "RETR" && valid) {
    return {ServerAction::Send("+OK\r\n" + DotStuffed(messages_[number - 1]) + ".\r\n")};
  }
  if (command == "DELE" && valid) return ok("deleted");
  return {ServerAction::Send("-ERR no such thing\r\n")};
}

}  // namespace sorvane::integration
