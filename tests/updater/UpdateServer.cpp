#include "updater/UpdateServer.h"

#include <QTcpSocket>

namespace sorvane::updater::test {

namespace {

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
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
}

void UpdateServer::Answer(QTcpSocket* socket) {
  if (socket->property("answered").toBool() || !socket->canReadLine()) return;
  socket->setProperty("answered", true);
  std::string line = socket->readLine().toStdString();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string path = PathOf(line);
  Record(path);
  bool known = false;
  std::string body = BodyFor(path, known);
  if (known) socket->write(body.data(), static_cast<qint64>(body.size()));
  socket->disconnectFromHost();  // once the body is out
}

void UpdateServer::Serve(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[path] = body;
}

std::vector<std::string> UpdateServer::Paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_;
}

std::string UpdateServer::BodyFor(const std::string& path, bool& known) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = bodies_.find(path);
  known = it != bodies_.end();
  return known ? it->second : std::string();
}

void UpdateServer::Record(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.push_back(path);
}

}  // namespace sorvane::updater::test
