#include "updater/UpdateServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>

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

class UpdateServer::Thread : public QThread {
 public:
  explicit Thread(UpdateServer& owner) : owner_(owner) {}
  std::promise<int> listening;

 protected:
  void run() override {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
      listening.set_value(0);
      return;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setParent(&server);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
      }
    });
    listening.set_value(server.serverPort());
    exec();
  }

 private:
  void Answer(QTcpSocket* socket) {
    if (socket->property("answered").toBool() || !socket->canReadLine()) return;
    socket->setProperty("answered", true);
    std::string line = socket->readLine().toStdString();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string path = PathOf(line);
    owner_.Record(path);
    bool known = false;
    std::string body = owner_.BodyFor(path, known);
    if (known) socket->write(body.data(), static_cast<qint64>(body.size()));
    socket->disconnectFromHost();  // once the body is out
  }

  UpdateServer& owner_;
};

UpdateServer::UpdateServer() = default;

UpdateServer::~UpdateServer() {
  if (thread_) {
    thread_->quit();
    thread_->wait();
  }
}

bool UpdateServer::Start() {
  thread_ = std::make_unique<Thread>(*this);
  std::future<int> port = thread_->listening.get_future();
  thread_->start();
  port_ = port.get();
  return port_ != 0;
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
