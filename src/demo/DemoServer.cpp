/*
 * Serves a list of messages over POP3 on a loopback port that the system picks, with one
 * Pop3Responder for each accepted socket. Incoming bytes are split into lines at LF and handed to
 * the responder, and its replies are written back. After QUIT, that responder's mailbox replaces
 * the shared one, so later connections start from it. LoadMailbox reads a folder's .eml files in
 * byte order of their names. It gives each file a UID built from its name and made unique with a
 * name hash.
 */
#include "demo/DemoServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

namespace sorvane::demo {

namespace {

// UIDs are cut to this length, hash suffix included.
constexpr size_t kMaxUidLength = 70;
// A client line longer than this without a line end ends the connection.
constexpr size_t kMaxCommandLength = 4096;

// A 32-bit hash of the name's bytes, used only to tell apart UIDs that were cut or collided.
std::uint32_t NameHash(const std::string& text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// A '-' and eight lowercase hex digits: nine characters plus the terminator fit in text.
std::string HashSuffix(const std::string& fileName) {
  char text[16];
  std::snprintf(text, sizeof text, "-%08x", static_cast<unsigned>(NameHash(fileName)));
  return text;
}

// One client: its responder and the bytes of a line not yet complete.
struct Connection {
  // Built from mailbox_ at accept time, so a session starts from the mailbox as the last quitting
  // client left it.
  mail::Pop3Responder responder;
  std::string pending;
};

}  // namespace

DemoServer::DemoServer(std::vector<Message> mailbox, std::string user, std::string password, QObject* parent)
    : QObject(parent), mailbox_(std::move(mailbox)), user_(std::move(user)), password_(std::move(password)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

DemoServer::~DemoServer() = default;

// Port 0 lets the system choose a free port, which port() reads after a successful listen.
bool DemoServer::Start() { return server_.listen(QHostAddress::LocalHost, 0); }

std::uint16_t DemoServer::port() const { return server_.serverPort(); }

std::string DemoServer::errorText() const { return server_.errorString().toStdString(); }

void DemoServer::Accept() {
  // Loops because one newConnection signal may stand for several waiting sockets.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Shared so the readyRead lambda keeps the session state alive for as long as the socket
    // exists.
    auto connection = std::make_shared<Connection>(Connection{{mailbox_, user_, password_}, {}});
    // Deleting the socket later also drops its readyRead lambda, and with it the Connection.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
      // After QUIT, further input is read and dropped so it does not pile up.
      if (connection->responder.quitRequested()) {
        socket->readAll();
        return;
      }
      connection->pending += socket->readAll().toStdString();
      size_t start = 0;
      size_t end;
      while ((end = connection->pending.find('\n', start)) != std::string::npos) {
        // Each line is passed with its LF; the view stays valid because pending is not changed
        // inside the loop.
        std::string_view line(connection->pending.data() + start, end + 1 - start);
        start = end + 1;
        std::string reply = connection->responder.Handle(line);
        socket->write(reply.data(), static_cast<qint64>(reply.size()));
        if (connection->responder.quitRequested()) {
          // With overlapping sessions, the one that quits last decides the shared mailbox.
          mailbox_ = connection->responder.mailbox();
          socket->disconnectFromHost();
          return;
        }
      }
      // Consumed lines are erased in one step; the unfinished rest waits for more bytes.
      connection->pending.erase(0, start);
      // Only the unfinished rest counts: 5000 bytes without an LF end the connection, while many
      // short lines in one read do not.
      if (connection->pending.size() > kMaxCommandLength) {
        socket->write("-ERR line too long\r\n");
        socket->disconnectFromHost();
      }
    });
    std::string greeting = connection->responder.Greeting();
    socket->write(greeting.data(), static_cast<qint64>(greeting.size()));
  }
}

std::string DemoServer::UidForFile(const std::string& fileName) {
  std::string stem = fileName;
  // ".eml" is stripped in any case, and only when something comes before it; a file named just
  // ".eml" keeps it.
  if (stem.size() > 4) {
    std::string suffix = stem.substr(stem.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    if (suffix == ".eml") stem.resize(stem.size() - 4);
  }
  std::string uid = "demo-";
  // Spaces, control and non-ASCII bytes become '_', so "my mail.eml" gives "demo-my_mail".
  for (unsigned char c : stem) uid += (c >= 0x21 && c <= 0x7E) ? static_cast<char>(c) : '_';
  // A long name is cut to 61 characters, and the 9-character suffix brings it to 70.
  if (uid.size() > kMaxUidLength) {
    std::string suffix = HashSuffix(fileName);
    uid.resize(kMaxUidLength - suffix.size());
    uid += suffix;
  }
  return uid;
}

bool DemoServer::LoadMailbox(const std::string& folder, std::vector<Message>& mailbox, std::string& error) {
  QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) {
    error = "Mailbox folder not found: " + folder;
    return false;
  }
  QStringList entries = dir.entryList({QStringLiteral("*.eml")}, QDir::Files);
  std::vector<std::string> names;
  for (const QString& entry : entries) names.push_back(entry.toStdString());
  // Byte order of the names, the same in every locale.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    error = "No .eml files in the mailbox folder " + folder;
    return false;
  }

  std::vector<Message> loaded;
  std::set<std::string> uids;
  for (const std::string& name : names) {
    QFile file(dir.filePath(QString::fromStdString(name)));
    if (!file.open(QIODevice::ReadOnly)) {
      error = "Cannot read " + file.fileName().toStdString() + ": " + file.errorString().toStdString();
      return false;
    }
    QByteArray bytes = file.readAll();
    std::string uid = UidForFile(name);
    // "a b.eml" and "a_b.eml" both give "demo-a_b"; with sorted names, the first keeps it and the
    // second gets the hash suffix.
    if (!uids.insert(uid).second) {
      // Two names that differ only in replaced bytes.
      std::string suffix = HashSuffix(name);
      // min leaves a short UID whole and cuts a 70-character one to 61 before the suffix.
      uid.resize(std::min(uid.size(), kMaxUidLength - suffix.size()));
      uid += suffix;
      uids.insert(uid);
    }
    // Line ends are normalised once at load, so sessions serve the converted bytes.
    loaded.push_back({uid, mail::Pop3Responder::NormalizeLineEnds(std::string_view(bytes.constData(), bytes.size()))});
  }
  // The caller's vector changes only on success; any earlier failure leaves it as it was.
  mailbox = std::move(loaded);
  return true;
}

}  // namespace sorvane::demo
