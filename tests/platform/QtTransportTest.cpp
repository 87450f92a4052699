/*
 * Drives QtTransport through a LineSocket subclass against real loopback servers, spinning the Qt
 * event loop until the callbacks it records arrive. Recorder keeps each OnConnect, OnClose and
 * OnSecured code and each assembled line. Its onLine hook lets a test act inside a receive, such
 * as starting TLS or queuing the client's own deletion. The plain tests cover argument checks,
 * bursts larger than one read, peer close, refused connections, inactivity timeouts, flushing on
 * close and deletion with an event pending. A second fixture makes a self-signed certificate with
 * the openssl tool once per suite, then checks implicit TLS, STARTTLS and the bytes left behind
 * the STARTTLS reply.
 */
#include "platform/QtTransport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/LineSocket.h"
#include "common/SocketError.h"

namespace sorvane::platform {
namespace {

namespace se = common::socket_error;
using common::TlsMode;

// Runs the event loop until pred() holds or the deadline passes.
template <typename Pred>
bool SpinUntil(Pred pred, int deadlineMs = 15000) {
  QDeadlineTimer deadline(deadlineMs);
  QTimer tick;  // wakes the loop so the deadline is checked even when idle
  tick.start(20);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    // WaitForMoreEvents blocks until some event arrives; the 20 ms tick guarantees one does, so
    // pred and the deadline are rechecked at least that often.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// A LineSocket over the real transport that records what it is told. Each
// OnReceive reads once, as the protocol sessions do.
class Recorder : public common::LineSocket {
 public:
  // The options, such as a timeout or an extra CA file, go to the QtTransport that this Recorder
  // owns through LineSocket.
  explicit Recorder(TransportOptions options = {})
      : LineSocket(std::make_unique<QtTransport>(std::move(options)), Delimiters::Space) {}

  void OnConnect(int errorCode) override { connectResult = errorCode; }
  void OnReceive(int /*errorCode*/) override {
    // Reads at most readSize bytes, once per event. A test can shrink readSize so that later bytes
    // stay inside the transport until another OnReceive. A count of zero or less ends the call
    // with nothing assembled.
    int count = transport().Receive(receiveBuffer_.data(), readSize);
    if (count <= 0) return;
    int position = 0;
    // AssembleLine moves position through the bytes just read and returns true each time a line is
    // complete. One read can therefore give several lines, or none while the last line is still
    // partial.
    while (position < count) {
      if (AssembleLine(receiveBuffer_.data(), count, position)) ProcessLine();
    }
  }
  void OnClose(int errorCode) override {
    closeResult = errorCode;
    // Counting lines at close lets a test prove that every byte came in before OnClose rather than
    // after it.
    linesAtClose = lines.size();
  }
  void OnSecured(int errorCode) override { securedResult = errorCode; }
  void ProcessLine() override {
    lines.push_back(currentLine());
    if (onLine) onLine(*this);
  }

  std::string ErrorText() { return transport().ErrorText(); }

  // Defaults to the socket's own kReadSize; tests lower it to hold data back in the transport.
  int readSize = kReadSize;
  std::optional<int> connectResult;
  std::optional<int> closeResult;
  std::optional<int> securedResult;
  size_t linesAtClose = 0;
  std::vector<std::string> lines;
  // Runs after the line is stored, while currentLine still holds it, so a handler can react to a
  // specific reply.
  std::function<void(Recorder&)> onLine;
};

// Numbered lines of about 60 bytes, `count` of them.
std::string MakeLines(int count, std::vector<std::string>* each = nullptr) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    // Line N takes 51 bytes plus the digits of N. For example, 2500 lines come to 136,390 bytes.
    std::string line = "line " + std::to_string(i) + " the quick brown fox jumps over the lazy dog\r\n";
    if (each != nullptr) each->push_back(line);
    all += line;
  }
  return all;
}

TransportOptions TimeoutAfter(int ms) {
  TransportOptions options;
  options.inactivityTimeoutMs = ms;
  return options;
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  return QString::fromStdString(text).contains(QString::fromStdString(word), Qt::CaseInsensitive);
}

class QtTransportTest : public ::testing::Test {
 protected:
  // Sockets and timers need a QCoreApplication. One is made once and never deleted; argc and argv
  // are static because Qt requires them to outlive the application object.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "platform_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }

  // Listens on loopback; Accept() waits for the next client.
  static quint16 Listen(QTcpServer& server) {
    // Port 0 lets the system choose a free port, which serverPort then reports.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
    return server.serverPort();
  }
  static QTcpSocket* Accept(QTcpServer& server) {
    // Gives nullptr if no client connects within SpinUntil's default 15 s.
    if (!SpinUntil([&] { return server.hasPendingConnections(); })) return nullptr;
    return server.nextPendingConnection();
  }
  // Reads from a server-side socket until `wanted` bytes have arrived.
  static QByteArray ReadAtLeast(QTcpSocket& peer, qsizetype wanted) {
    QByteArray got;
    SpinUntil([&] {
      // Each spin drains what has arrived. On timeout the shorter data comes back, and the
      // caller's comparison fails.
      got += peer.readAll();
      return got.size() >= wanted;
    });
    return got;
  }
};

TEST_F(QtTransportTest, RejectsObviouslyBadCalls) {
  struct Case {
    std::string host;
    int port;
  };
  // An empty host or a port outside 1..65535 is refused at once with kInvalidArgument, and the
  // transport stays invalid.
  for (const Case& c : {Case{"", 110}, Case{"localhost", 0}, Case{"localhost", -1}, Case{"localhost", 65536}}) {
    QtTransport transport;
    EXPECT_FALSE(transport.Connect(c.host, c.port, TlsMode::Plain)) << c.host << ":" << c.port;
    EXPECT_EQ(transport.LastError(), se::kInvalidArgument);
    EXPECT_FALSE(transport.IsValid());
  }

  QTcpServer server;
  quint16 port = Listen(server);
  Recorder client;
  char buffer[16];
  // Before Connect, Send and Receive both give -1.
  EXPECT_EQ(client.transport().Send("x", 1), -1);
  EXPECT_EQ(client.transport().Receive(buffer, sizeof buffer), -1);
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  // A second Connect while the first is under way is refused without disturbing it, as the later
  // connect result of 0 shows.
  EXPECT_FALSE(client.transport().Connect("127.0.0.1", port, TlsMode::Plain));
  EXPECT_EQ(client.transport().LastError(), se::kInvalidArgument);
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  EXPECT_EQ(*client.connectResult, 0);
  // Connected with nothing yet sent: Receive gives -1 with kWouldBlock, since 0 is kept for the
  // end of the stream.
  EXPECT_EQ(client.transport().Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(client.transport().LastError(), se::kWouldBlock);
}

TEST_F(QtTransportTest, PlainRoundTripCarriesBurstsLargerThanOneRead) {
  QTcpServer server;
  quint16 port = Listen(server);
  Recorder client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  ASSERT_EQ(*client.connectResult, 0);
  QTcpSocket* peer = Accept(server);
  ASSERT_NE(peer, nullptr);

  // One write of ~150 KB: many reads of at most 20479 bytes, all from one
  // readyRead burst, so the rest must come from re-posted OnReceive events.
  std::vector<std::string> expected;
  std::string burst = MakeLines(2500, &expected);
  // Guards the test's premise that the burst needs several reads.
  ASSERT_GT(burst.size(), 5u * common::LineSocket::kReadSize);
  peer->write(burst.data(), static_cast<qint64>(burst.size()));
  ASSERT_TRUE(SpinUntil([&] { return client.lines.size() >= expected.size(); }));
  EXPECT_EQ(client.lines, expected);

  // The other way: more than one send piece, continued by OnSend.
  std::string outgoing = MakeLines(1500);
  ASSERT_GT(outgoing.size(), 2u * common::LineSocket::kSendPiece);
  // Whatever the first send piece does not carry waits in pendingOutput. An empty pendingOutput
  // after the peer has every byte shows that OnSend finished the continuation.
  client.SendLine(outgoing);
  QByteArray got = ReadAtLeast(*peer, static_cast<qsizetype>(outgoing.size()));
  EXPECT_EQ(got.toStdString(), outgoing);
  EXPECT_TRUE(client.pendingOutput().empty());
  EXPECT_FALSE(client.closeResult.has_value());
}

TEST_F(QtTransportTest, PeerCloseDeliversEveryByteBeforeOnClose) {
  QTcpServer server;
  quint16 port = Listen(server);
  Recorder client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  QTcpSocket* peer = Accept(server);
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));

  std::vector<std::string> expected;
  std::string data = MakeLines(4000, &expected);
  peer->write(data.data(), static_cast<qint64>(data.size()));
  // The peer closes right after writing 218,890 bytes, so the close arrives while most of the data
  // is still unread on the client side.
  peer->disconnectFromHost();

  ASSERT_TRUE(SpinUntil([&] { return client.closeResult.has_value(); }));
  EXPECT_EQ(*client.closeResult, 0);
  // linesAtClose equal to the full count means no line was delivered after OnClose.
  EXPECT_EQ(client.linesAtClose, expected.size());
  EXPECT_EQ(client.lines, expected);
  char buffer[16];
  // After the peer's close, Receive gives 0 for end of stream.
  EXPECT_EQ(client.transport().Receive(buffer, sizeof buffer), 0);
}

TEST_F(QtTransportTest, RefusedConnectionArrivesAsConnectEvent) {
  quint16 port;
  {
    QTcpServer server;
    port = Listen(server);
  }
  Recorder client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  // Connect already returned true because connecting is asynchronous. The refusal arrives only
  // through OnConnect and never as a close.
  EXPECT_EQ(*client.connectResult, se::kConnectionRefused);
  EXPECT_EQ(client.transport().LastError(), se::kConnectionRefused);
  EXPECT_FALSE(client.closeResult.has_value());
}

TEST_F(QtTransportTest, SilentServerTimesOut) {
  // A plain server that accepts and never speaks: an open connection times
  // out with OnClose; an implicit TLS handshake that never starts times out
  // with OnConnect.
  for (TlsMode mode : {TlsMode::Plain, TlsMode::Implicit}) {
    SCOPED_TRACE(mode == TlsMode::Plain ? "plain" : "implicit TLS");
    QTcpServer server;
    quint16 port = Listen(server);
    Recorder client(TimeoutAfter(300));
    ASSERT_TRUE(client.Connect("127.0.0.1", port, mode));
    // With plain mode the connection itself succeeds, so the silence ends it through OnClose; in
    // implicit mode the handshake is still pending, so the failure ends the connect.
    if (mode == TlsMode::Plain) {
      ASSERT_TRUE(SpinUntil([&] { return client.closeResult.has_value(); }));
      EXPECT_EQ(client.connectResult, 0);
      EXPECT_EQ(*client.closeResult, se::kTimedOut);
    } else {
      ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
      EXPECT_EQ(*client.connectResult, se::kTimedOut);
      EXPECT_FALSE(client.closeResult.has_value());
    }
    EXPECT_EQ(client.transport().LastError(), se::kTimedOut);
    EXPECT_FALSE(client.ErrorText().empty());
  }
}

TEST_F(QtTransportTest, ReceivedBytesRestartTheInactivityTimeout) {
  QTcpServer server;
  quint16 port = Listen(server);
  Recorder client(TimeoutAfter(1500));
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  QTcpSocket* peer = Accept(server);
  ASSERT_NE(peer, nullptr);

  // Ten lines 250 ms apart span well past one time-out.
  QTimer ticker;
  int sent = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    peer->write("tick\r\n");
    if (++sent == 10) ticker.stop();
  });
  ticker.start(250);
  ASSERT_TRUE(SpinUntil([&] { return client.lines.size() == 10 || client.closeResult.has_value(); }));
  EXPECT_EQ(client.lines.size(), 10u);
  EXPECT_FALSE(client.closeResult.has_value());
  // After the tenth line, 1500 ms of silence must end the connection with kTimedOut.
  ASSERT_TRUE(SpinUntil([&] { return client.closeResult.has_value(); }));
  EXPECT_EQ(*client.closeResult, se::kTimedOut);
}

TEST_F(QtTransportTest, CloseFlushesWhatWasSentAndDeliversNothingAfter) {
  QTcpServer server;
  quint16 port = Listen(server);
  Recorder client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port, TlsMode::Plain));
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  QTcpSocket* peer = Accept(server);
  ASSERT_NE(peer, nullptr);

  client.SendLine("QUIT\r\n");
  client.Disconnect();  // still in Qt's buffer: Close must not drop it
  // Right after Disconnect the handle is no longer valid from the client's side, even though Qt
  // may still be writing.
  EXPECT_FALSE(client.HandleValid());

  QByteArray got;
  ASSERT_TRUE(SpinUntil([&] {
    got += peer->readAll();
    // Reads until the peer sees the connection gone, so got holds everything flushed before the
    // close.
    return peer->state() == QAbstractSocket::UnconnectedState;
  }));
  EXPECT_EQ(got, "QUIT\r\n");
  // A close the client asked for itself gives no OnClose.
  EXPECT_FALSE(client.closeResult.has_value());
}

TEST_F(QtTransportTest, DestroyedWithReceiveEventPendingIsSafe) {
  QTcpServer server;
  quint16 port = Listen(server);
  auto client = std::make_unique<Recorder>();
  ASSERT_TRUE(client->Connect("127.0.0.1", port, TlsMode::Plain));
  QTcpSocket* peer = Accept(server);
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return client->connectResult.has_value(); }));

  // The deletion is queued inside the first OnReceive, ahead of the follow-up
  // OnReceive the transport posts for the rest of the burst.
  bool queued = false;
  bool deleted = false;
  client->onLine = [&](Recorder&) {
    // std::exchange lets only the first line queue the deletion; later lines from the same read do
    // nothing.
    if (std::exchange(queued, true)) return;
    // Queued on the server object, so the reset runs from the event loop after this OnReceive has
    // returned, never inside it.
    QMetaObject::invokeMethod(
        &server,
        [&] {
          client.reset();
          deleted = true;
        },
        Qt::QueuedConnection);
  };
  std::string data = MakeLines(4000);
  peer->write(data.data(), static_cast<qint64>(data.size()));
  // Once the Recorder is gone, the follow-up OnReceive the transport posted must not touch it. The
  // peer seeing the connection close is the last check.
  ASSERT_TRUE(SpinUntil([&] { return deleted; }));
  ASSERT_TRUE(SpinUntil([&] {
    peer->readAll();
    return peer->state() == QAbstractSocket::UnconnectedState;
  }));
}

// TLS against servers with a self-signed certificate made for this run.
class QtTransportTlsTest : public QtTransportTest {
 protected:
  static void SetUpTestSuite() {
    QtTransportTest::SetUpTestSuite();
    // The directory lives for the whole suite and is deleted in TearDownTestSuite together with
    // the key and certificate.
    dir_ = new QTemporaryDir;
    ASSERT_TRUE(dir_->isValid());
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-addext",
                              "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-keyout",
                              dir_->filePath("key.pem"), "-out", dir_->filePath("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(60000)) << openssl.errorString().toStdString();
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string CertFile() { return dir_->filePath("cert.pem").toStdString(); }

  static QSslConfiguration ServerConfig() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile keyFile(dir_->filePath("key.pem"));
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    config.setLocalCertificateChain(QSslCertificate::fromPath(dir_->filePath("cert.pem")));
    // The server asks no certificate of the client.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
  }

  static QTemporaryDir* dir_;
};

QTemporaryDir* QtTransportTlsTest::dir_ = nullptr;

TEST_F(QtTransportTlsTest, ImplicitTlsTrustsOnlyVerifiedCertificates) {
  {
    // This first server faces a client with no extra CA, so the self-signed certificate cannot be
    // verified.
    QSslServer server;
    server.setSslConfiguration(ServerConfig());
    quint16 port = Listen(server);
    Recorder untrusting;
    ASSERT_TRUE(untrusting.Connect("localhost", port, TlsMode::Implicit));
    ASSERT_TRUE(SpinUntil([&] { return untrusting.connectResult.has_value(); }));
    // A failed implicit handshake arrives through OnConnect as kTlsFailure, and the error text
    // must name the certificate.
    EXPECT_EQ(*untrusting.connectResult, se::kTlsFailure);
    EXPECT_TRUE(ContainsNoCase(untrusting.ErrorText(), "certificate")) << untrusting.ErrorText();
  }

  QSslServer server;
  server.setSslConfiguration(ServerConfig());
  quint16 port = Listen(server);
  // Naming the test certificate as an extra CA is the only change from the failing case above.
  Recorder client(TransportOptions{.extraCaFile = CertFile()});
  ASSERT_TRUE(client.Connect("localhost", port, TlsMode::Implicit));
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  ASSERT_EQ(*client.connectResult, 0) << client.ErrorText();
  // QSslServer hands back QSslSockets, so the cast succeeds for an accepted client.
  auto* peer = qobject_cast<QSslSocket*>(Accept(server));
  ASSERT_NE(peer, nullptr);
  peer->write("+OK secure\r\n");
  ASSERT_TRUE(SpinUntil([&] { return !client.lines.empty(); }));
  EXPECT_EQ(client.lines.front(), "+OK secure\r\n");
  client.SendLine("PING\r\n");
  EXPECT_EQ(ReadAtLeast(*peer, 6), "PING\r\n");
  EXPECT_TRUE(peer->isEncrypted());
}

// A plain listener whose connections can be upgraded from the server side.
class StartTlsServer : public QTcpServer {
 public:
  explicit StartTlsServer(QSslConfiguration config) : config_(std::move(config)) {}

 protected:
  // Each accepted connection is wrapped in a QSslSocket that starts plain. The test can then call
  // startServerEncryption only after STLS has been answered. The socket has the server as parent
  // and goes with it.
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    socket->setSslConfiguration(config_);
    socket->setSocketDescriptor(descriptor);
    addPendingConnection(socket);
  }

 private:
  QSslConfiguration config_;
};

TEST_F(QtTransportTlsTest, StartTlsUpgradesAnOpenConnection) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "trusted" : "untrusted");
    StartTlsServer server(ServerConfig());
    quint16 port = Listen(server);
    Recorder client(TransportOptions{.extraCaFile = trusted ? CertFile() : std::string()});
    // StartTls is called from inside the handler for the go-ahead line, as a protocol session
    // would do it.
    client.onLine = [](Recorder& self) {
      if (self.currentLine() == "+OK begin TLS\r\n") self.transport().StartTls();
    };
    ASSERT_TRUE(client.Connect("localhost", port, TlsMode::StartTls));
    auto* peer = qobject_cast<QSslSocket*>(Accept(server));
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
    // In StartTls mode the connect result comes without any handshake, so 0 is expected even for
    // the untrusted run.
    ASSERT_EQ(*client.connectResult, 0);

    peer->write("+OK ready\r\n");
    ASSERT_TRUE(SpinUntil([&] { return !client.lines.empty(); }));
    client.SendLine("STLS\r\n");
    ASSERT_EQ(ReadAtLeast(*peer, 6), "STLS\r\n");
    peer->write("+OK begin TLS\r\n");
    peer->startServerEncryption();

    // The outcome of the upgrade comes through OnSecured, not OnConnect.
    ASSERT_TRUE(SpinUntil([&] { return client.securedResult.has_value(); }));
    if (!trusted) {
      EXPECT_EQ(*client.securedResult, se::kTlsFailure);
      EXPECT_EQ(client.transport().LastError(), se::kTlsFailure);
      EXPECT_TRUE(ContainsNoCase(client.ErrorText(), "certificate")) << client.ErrorText();
      continue;
    }
    ASSERT_EQ(*client.securedResult, 0) << client.ErrorText();
    client.SendLine("HELLO\r\n");
    EXPECT_EQ(ReadAtLeast(*peer, 7), "HELLO\r\n");
    EXPECT_TRUE(peer->isEncrypted());
    peer->write("WORLD\r\n");
    // Three lines in all: the greeting, the go-ahead and WORLD.
    ASSERT_TRUE(SpinUntil([&] { return client.lines.size() == 3; }));
    EXPECT_EQ(client.lines.back(), "WORLD\r\n");
  }
}

TEST_F(QtTransportTlsTest, PlainBytesBehindTheStartTlsReplyNeverComeOutOfTheTlsSession) {
  // A man in the middle appends his own lines to the server's "go ahead".
  // The client reads only the reply before it starts TLS, so the rest is
  // still waiting in the transport when the handshake begins.
  const std::string reply = "+OK begin TLS\r\n";
  StartTlsServer server(ServerConfig());
  quint16 port = Listen(server);
  Recorder client(TransportOptions{.extraCaFile = CertFile()});
  client.onLine = [&](Recorder& self) {
    if (self.currentLine() == reply) {
      self.transport().StartTls();
      // Full reads come back once TLS starts, so the handshake and later lines are not read a few
      // bytes at a time.
      self.readSize = Recorder::kReadSize;
    }
  };
  ASSERT_TRUE(client.Connect("localhost", port, TlsMode::StartTls));
  auto* peer = qobject_cast<QSslSocket*>(Accept(server));
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return client.connectResult.has_value(); }));
  peer->write("+OK ready\r\n");
  ASSERT_TRUE(SpinUntil([&] { return !client.lines.empty(); }));
  client.SendLine("STLS\r\n");
  ASSERT_EQ(ReadAtLeast(*peer, 6), "STLS\r\n");
  // The next read takes exactly the reply's 15 bytes, so the injected line is still in the
  // transport when StartTls runs.
  client.readSize = static_cast<int>(reply.size());
  peer->write(QByteArray::fromStdString(reply + "+OK injected\r\n"));
  // Flushing sends the reply and the injected line together, ahead of any handshake bytes.
  peer->flush();
  ASSERT_TRUE(SpinUntil([&] { return client.lines.size() >= 2; }));
  // Time for anything left over to come out before the handshake.
  SpinUntil([&] { return client.lines.size() > 2; }, 200);
  peer->startServerEncryption();

  ASSERT_TRUE(SpinUntil([&] { return client.securedResult.has_value(); }));
  ASSERT_EQ(*client.securedResult, 0) << client.ErrorText();
  client.SendLine("USER me\r\n");
  EXPECT_EQ(ReadAtLeast(*peer, 9), "USER me\r\n");
  peer->write("+OK secure\r\n");
  ASSERT_TRUE(SpinUntil([&] { return client.lines.size() >= 3; }));
  // The injected line must appear neither before nor after the handshake.
  EXPECT_EQ(client.lines, (std::vector<std::string>{"+OK ready\r\n", reply, "+OK secure\r\n"}));
}

}  // namespace
}  // namespace sorvane::platform
