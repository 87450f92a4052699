/*
 * Keeps one running program per data folder through a named local socket. Claim first tries to
 * connect to the name ServerName derives; if something answers, another program is running, so
 * Claim sends a short request and returns false. Otherwise it removes any leftover socket file and
 * listens. Each connection the listening side accepts is read, discarded, turned into
 * activationRequested and closed. Release stops listening, and the destructor calls it.
 */
#include "ui/SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace sorvane::ui {
namespace {

constexpr int kConnectWaitMs = 1000;
constexpr const char* kComeForward = "show\n";
// Bounds what a connecting program may send.
constexpr qint64 kMaxRequestBytes = 64;

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), name_(ServerName(dataFolder)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      // Caps what a connecting program can make this one buffer at 64 bytes; the content is never
      // inspected.
      socket->setReadBufferSize(kMaxRequestBytes);
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        socket->readAll();
        emit activationRequested();
        socket->disconnectFromServer();
      });
    }
  });
}

SingleInstance::~SingleInstance() { Release(); }

QString SingleInstance::ServerName(const QString& dataFolder) {
  // Resolving links and dots lets two spellings of one folder share a name; for a folder that does
  // not exist this is empty, and the path as given is hashed.
  const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
  const QByteArray hash =
      QCryptographicHash::hash((canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(24);
  // The user id keeps different users' sockets apart; 24 hex digits of the hash keep the name
  // short.
  const QString name = QStringLiteral("sorvane-voravovi-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
  return name;
}

bool SingleInstance::Claim() {
  QLocalSocket other;
  other.connectToServer(name_);
  if (other.waitForConnected(kConnectWaitMs)) {
    other.write(kComeForward);
    other.waitForBytesWritten(kConnectWaitMs);
    other.disconnectFromServer();
    return false;
  }
  // Nobody answers: whatever socket file is there was left behind.
  QLocalServer::removeServer(name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A folder we cannot listen in does not keep the program from running.
  server_.listen(name_);
  return true;
}

void SingleInstance::Release() {
  if (server_.isListening()) server_.close();
}

}  // namespace sorvane::ui
