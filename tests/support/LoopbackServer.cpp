#include "support/LoopbackServer.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace sorvane::test {

namespace {

// How often the loop looks at the stop flag; also the most a stop waits.
constexpr int kStopCheckMs = 10;

}  // namespace

LoopbackServer::LoopbackServer(Handler onConnection) : onConnection_(std::move(onConnection)) {}

LoopbackServer::~LoopbackServer() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  thread_.join();
}

bool LoopbackServer::Start() {
  if (thread_.joinable()) return port_ != 0;
  std::promise<int> listening;
  std::future<int> port = listening.get_future();
  thread_ = std::thread([this, &listening] { Run(listening); });
  port_ = port.get();
  return port_ != 0;
}

void LoopbackServer::Run(std::promise<int>& listening) {
  // All of it lives and dies on this thread: when the loop returns, the
  // server takes its sockets, and what the handler hung on them, along.
  QEventLoop loop;
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    listening.set_value(0);
    return;
  }
  QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      socket->setParent(&server);
      onConnection_(socket);
    }
  });
  // Polled rather than posted: a quit posted from another thread would pass
  // through Qt's event queue.
  QTimer stopCheck;
  QObject::connect(&stopCheck, &QTimer::timeout, &loop, [this, &loop] {
    if (stopping_) loop.quit();
  });
  stopCheck.start(kStopCheckMs);
  listening.set_value(server.serverPort());
  loop.exec();
}

}  // namespace sorvane::test
