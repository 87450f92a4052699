/*
 * Answers updater test requests over loopback: Accept ties each connection to Answer, which
 * records the requested path and then writes the stored body or starts an endless stream that
 * SendMore refills. Tests call Serve, ServeEndless and Paths from their own thread while answers
 * run on the server's thread, so bodies_ and paths_ are touched only under mutex_.
 */
#include "updater/UpdateServer.h"

#include <QTcpSocket>

namespace sorvane::updater::test {

namespace {

// An endless body keeps this much waiting in the socket, and ends after
// this much in all: far more than any listing or file the updater accepts.
constexpr qint64 kEndlessBuffered = 256 * 1024;
constexpr qint64 kEndlessTotal = 64 << 20;

// "GET http://host:port/path" (CR LF and what follows removed) -> "/path".
std::string PathOf(const std::string& line) {
  if (line.rfind("GET ", 0) != 0) return {};
  size_t scheme = line.find("://");
  if (scheme == std::string::npos) return {};
  size_t slash = line.find('/', scheme + 3);
  return slash == std::string::npos ? std::string() : line.substr(slash);
}

}  // namespace

UpdateServer::UpdateServer() : server_([this](QTcpSocket* socket) { Accept(socket); }) {}

UpdateServer::~UpdateServer() = default;

void UpdateServer::Accept(QTcpSocket* socket) {
  // The socket is freed through deleteLater once the client goes.
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
}

void UpdateServer::Answer(QTcpSocket* socket) {
  // Only one request per connection: a partial line waits for more data, and later readyRead
  // signals are ignored.
  if (socket->property("answered").toBool() || !socket->canReadLine()) return;
  socket->setProperty("answered", true);
  std::string line = socket->readLine().toStdString();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string path = PathOf(line);
  // Recorded before the lookup, so unknown paths show up in Paths too.
  Record(path);
  std::optional<Body> body = BodyFor(path);
  if (body && body->endless) {
    // The piece is captured by value, so refills keep working after body goes out of scope.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                     [socket, piece = body->bytes] { SendMore(socket, piece); });
    SendMore(socket, body->bytes);
    return;
  }
  if (body) socket->write(body->bytes.data(), static_cast<qint64>(body->bytes.size()));
  socket->disconnectFromHost();  // once the body is out
}

void UpdateServer::SendMore(QTcpSocket* socket, const std::string& piece) {
  // Refills can still arrive after the connection closed; nothing is written then.
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  // The running count lives on the socket and starts at 0 when unset; the loop can pass the total
  // by less than one piece.
  qint64 sent = socket->property("sent").toLongLong();
  while (socket->bytesToWrite() < kEndlessBuffered && sent < kEndlessTotal) {
    socket->write(piece.data(), static_cast<qint64>(piece.size()));
    sent += static_cast<qint64>(piece.size());
  }
  socket->setProperty("sent", sent);
  if (sent >= kEndlessTotal) socket->disconnectFromHost();
}

void UpdateServer::Serve(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier body for the same path.
  bodies_[path] = Body{body, false};
}

void UpdateServer::ServeEndless(const std::string& path, const std::string& piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[path] = Body{piece, true};
}

std::vector<std::string> UpdateServer::Paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_;
}

std::optional<UpdateServer::Body> UpdateServer::BodyFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = bodies_.find(path);
  if (it == bodies_.end()) return std::nullopt;
  return it->second;
}

void UpdateServer::Record(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.push_back(path);
}

}  // namespace sorvane::updater::test
