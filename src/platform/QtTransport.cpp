/*
 * Provides an asynchronous transport over QSslSocket that reports to a TransportEvents sink. Phase
 * moves from Idle to Connecting to Open (and, for STARTTLS, through Securing back to Open), then
 * to PeerGone and Done. Qt signals land in the On* handlers, which act at once or, while Connect
 * or StartTls is still running, post their step to the event loop. Each posted step carries the
 * generation_ at the time it was posted, and Connect and Close bump it, which drops queued work
 * from an earlier connection. Reads are level-triggered: OnReceive is offered while bytes remain,
 * and OnClose comes only after that.
 */
#include "platform/QtTransport.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <cerrno>
#include <utility>

#include "common/SocketError.h"

namespace sorvane::platform {

namespace se = common::socket_error;
using common::TransportEvents;

namespace {

// Send / Receive on a connection that is not (or no longer) open.
using common::socket_error::kNotConnected;
// Bytes Qt buffers ahead of our reads (a few reads' worth).
constexpr qint64 kReadBufferBytes = 64 * 1024;
// How long a closed socket may take to flush when no time-out is set.
constexpr int kDefaultFlushMs = 30000;

// "120 seconds", "1 second", "300 milliseconds".
std::string Duration(int ms) {
  // Examples: 1500 gives "1500 milliseconds", 120000 gives "120 seconds", 1000 gives "1 second".
  if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
  int seconds = ms / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

const char kClosedInHandshake[] = "The server closed the connection during the TLS handshake";
const char kTrustHint[] = "add its CA with 'sorvane-cli set TrustedCertificates FILE'";

// The certificate checks that fail when the server's certificate authority
// is not among the trusted ones.
bool IsUntrustedAuthority(QSslError::SslError error) {
  // Only these checks make the sslErrors handler add kTrustHint. Other failures, such as an
  // expired certificate or a name mismatch, are reported without it.
  switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
      return true;
    default:
      return false;
  }
}

}  // namespace

QtTransport::QtTransport(TransportOptions options)
    : options_(std::move(options)), guard_(new QObject), timer_(new QTimer) {
  timer_->setSingleShot(true);
  // The lambda hangs on guard_, so it stops firing once guard_ is deleted. timerFiring_ tells the
  // destructor it is running inside this lambda. `alive` keeps the lambda from writing to a member
  // after OnInactivity's sink call has destroyed the transport.
  QObject::connect(timer_, &QTimer::timeout, guard_, [this] {
    QPointer<QObject> alive(guard_);
    timerFiring_ = true;
    OnInactivity();
    if (alive) timerFiring_ = false;
  });
}

QtTransport::~QtTransport() {
  // sink_ is cleared first, so nothing that Close triggers reaches the owner.
  sink_ = nullptr;
  Close();
  delete guard_;
  // A QTimer is not deleted while its timeout is being delivered; deleteLater frees it once
  // control returns to the event loop.
  if (timerFiring_) {
    // Destroyed from the time-out event: the timer is still delivering it.
    timer_->stop();
    timer_->deleteLater();
  } else {
    delete timer_;
  }
}

void QtTransport::SetEvents(TransportEvents* events) { sink_ = events; }

template <typename Call>
bool QtTransport::Notify(Call call) {
  // Returns false when the sink destroyed the transport during the call, detected by guard_ being
  // deleted. Callers then return at once without touching any member. With no sink, the call
  // counts as survived.
  if (sink_ == nullptr) return true;
  QPointer<QObject> alive(guard_);
  call(*sink_);
  return !alive.isNull();
}

template <typename Step>
void QtTransport::Post(Step step) {
  // Example: a step posted during generation 3 does nothing if Close or Connect has since moved
  // generation_ to 4. Capturing `this` works because the queued call hangs on guard_, and Qt drops
  // it when guard_ is deleted.
  unsigned generation = generation_;
  QMetaObject::invokeMethod(
      guard_,
      [this, generation, step] {
        if (generation == generation_) step();
      },
      Qt::QueuedConnection);
}

template <typename Step>
void QtTransport::RunSoon(Step step) {
  // Events raised synchronously inside Connect or StartTls are deferred, so the owner never sees
  // OnConnect or OnSecured before the call that caused it has returned.
  if (inCall_ > 0) {
    Post(step);
  } else {
    step();
  }
}

void QtTransport::SetError(int code, std::string text) {
  lastError_ = code;
  errorText_ = std::move(text);
}

void QtTransport::RestartTimer() {
  if (options_.inactivityTimeoutMs > 0) timer_->start(options_.inactivityTimeoutMs);
}

bool QtTransport::Connect(const std::string& host, int port, common::TlsMode tls) {
  if (host.empty() || port < 1 || port > 65535) {
    SetError(se::kInvalidArgument, "No server name or a bad port number");
    return false;
  }
  // A new connection may start only from Idle or Done. A socket left over from a finished
  // connection is aborted by the next line.
  if (phase_ == Phase::kConnecting || phase_ == Phase::kOpen || phase_ == Phase::kSecuring ||
      phase_ == Phase::kPeerGone) {
    SetError(se::kInvalidArgument, "The connection is already open");
    return false;
  }
  ReleaseSocket(false);
  ++generation_;
  host_ = host;
  port_ = port;
  // "[::1]" becomes "::1" for Qt. "[]" is too short and stays as it is.
  if (host_.size() > 2 && host_.front() == '[' && host_.back() == ']') host_ = host_.substr(1, host_.size() - 2);
  tls_ = tls;
  // All per-connection state is reset here, so an end of file, a queued pump, an owed send or a
  // close reason from a previous connection does not carry over into this one.
  open_ = true;
  eof_ = false;
  pumpPosted_ = false;
  sendOwed_ = false;
  receiveDepth_ = 0;
  closeCode_ = 0;
  closeText_.clear();
  tlsErrorText_.clear();
  SetError(0, {});

  socket_ = new QSslSocket;
  // Qt would otherwise pull everything the peer sends into its own buffer,
  // however fast we read: a hostile server could exhaust memory.
  socket_->setReadBufferSize(kReadBufferBytes);
  if (!options_.extraCaFile.empty()) {
    // Setting the list replaces the on-demand system store, so the system
    // certificates go in explicitly.
    QSslConfiguration config = socket_->sslConfiguration();
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    authorities += QSslCertificate::fromPath(QString::fromStdString(options_.extraCaFile), QSsl::Pem);
    config.setCaCertificates(authorities);
    socket_->setSslConfiguration(config);
  }
  // Commands are a line each and a pipelining client sends the next while
  // replies are still coming: no waiting for the peer's ACK before a small
  // write goes out (Nagle's algorithm would stall it behind a delayed ACK).
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // The certificate is checked against host_ as given, without brackets. This applies both to
  // implicit TLS and to a later StartTls.
  socket_->setPeerVerifyMode(QSslSocket::VerifyPeer);
  QString qhost = QString::fromStdString(host_);
  socket_->setPeerVerifyName(qhost);
  AttachSignals();

  phase_ = Phase::kConnecting;
  RestartTimer();
  ++inCall_;
  // With implicit TLS, OnConnected ignores the TCP connect and OnConnect comes from `encrypted`.
  // Otherwise OnConnect follows the TCP connect.
  if (tls == common::TlsMode::Implicit) {
    socket_->connectToHostEncrypted(qhost, static_cast<quint16>(port), qhost);
  } else {
    socket_->connectToHost(qhost, static_cast<quint16>(port));
  }
  --inCall_;
  return true;
}

void QtTransport::AttachSignals() {
  QSslSocket* s = socket_;
  // Every connection hangs on guard_, so disconnecting the socket from guard_, or deleting guard_,
  // silences all of them at once.
  QObject::connect(s, &QAbstractSocket::connected, guard_, [this] { OnConnected(); });
  QObject::connect(s, &QSslSocket::encrypted, guard_, [this] { OnEncrypted(); });
  QObject::connect(s, &QAbstractSocket::errorOccurred, guard_,
                   [this](QAbstractSocket::SocketError error) { OnSocketError(static_cast<int>(error)); });
  QObject::connect(s, &QAbstractSocket::disconnected, guard_, [this] { OnDisconnected(); });
  QObject::connect(s, &QIODevice::readyRead, guard_, [this] { OnReadyRead(); });
  QObject::connect(s, &QIODevice::bytesWritten, guard_, [this](qint64) { OnBytesWritten(); });
  QObject::connect(s, &QSslSocket::sslErrors, guard_, [this](const QList<QSslError>& errors) {
    // Never ignored: the handshake fails and errorOccurred follows.
    std::string text;
    bool untrusted = false;
    for (const QSslError& error : errors) {
      if (!text.empty()) text += "; ";
      text += error.errorString().toStdString();
      untrusted = untrusted || IsUntrustedAuthority(error.error());
    }
    if (untrusted) text = "The certificate of " + host_ + " is not trusted (" + text + "); " + kTrustHint;
    // Only the latest batch is kept. OnSocketError prefers this text to Qt's generic handshake
    // message.
    tlsErrorText_ = text;
  });
}

void QtTransport::ReleaseSocket(bool graceful) {
  QSslSocket* s = socket_;
  if (s == nullptr) return;
  socket_ = nullptr;
  // Disconnecting first means the abort or graceful close below calls no On* handler of this
  // transport.
  QObject::disconnect(s, nullptr, guard_, nullptr);
  if (graceful && s->state() == QAbstractSocket::ConnectedState) {
    // The socket outlives us until what was written has gone out.
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    // A graceful close waits at most this long. Example: with inactivityTimeoutMs 0 the socket
    // gets 30 s before it is aborted.
    int flushMs = options_.inactivityTimeoutMs > 0 ? options_.inactivityTimeoutMs : kDefaultFlushMs;
    QTimer::singleShot(flushMs, s, [s] {
      s->abort();
      s->deleteLater();
    });
    s->disconnectFromHost();
  } else {
    s->abort();
    s->deleteLater();
  }
}

void QtTransport::Close() {
  // Only an Open connection closes gracefully. Closing while connecting, while securing or after
  // the peer has left aborts the socket.
  bool graceful = phase_ == Phase::kOpen;
  // Bumping generation_ drops every step already posted, so no event from this connection reaches
  // the sink after Close.
  ++generation_;
  phase_ = Phase::kIdle;
  open_ = false;
  pumpPosted_ = false;
  sendOwed_ = false;
  timer_->stop();
  ReleaseSocket(graceful);
}

bool QtTransport::IsValid() const { return open_; }

int QtTransport::LastError() const { return lastError_; }

std::string QtTransport::ErrorText() const { return errorText_; }

void QtTransport::StartTls() {
  if (phase_ != Phase::kOpen || socket_ == nullptr || socket_->isEncrypted()) {
    // With no open connection the error is set at once and no event follows. Otherwise
    // OnSecured(kTlsFailure) comes later from the event loop, the same way a failed handshake is
    // reported.
    if (!open_) {
      SetError(kNotConnected, "TLS cannot start: the connection is not open");
      return;
    }
    Post([this] {
      SetError(se::kTlsFailure, "TLS cannot start on this connection");
      Notify([](TransportEvents& sink) { sink.OnSecured(se::kTlsFailure); });
    });
    return;
  }
  phase_ = Phase::kSecuring;
  tlsErrorText_.clear();
  // Whatever came in plain text behind the server's go-ahead is not part of
  // the TLS session (anyone on the path could have put it there): it never
  // reaches a reader.
  if (qint64 waiting = socket_->bytesAvailable(); waiting > 0) socket_->skip(waiting);
  RestartTimer();
  ++inCall_;
  socket_->startClientEncryption();
  --inCall_;
}

int QtTransport::Send(const char* data, int length) {
  if (length < 0 || (data == nullptr && length > 0)) {
    SetError(se::kInvalidArgument, {});
    return -1;
  }
  // Sending is allowed only while Open or Securing. Before the connection is made, after the peer
  // has left, or once Done, it gives kNotConnected.
  if (socket_ == nullptr || (phase_ != Phase::kOpen && phase_ != Phase::kSecuring)) {
    SetError(kNotConnected, {});
    return -1;
  }
  if (length == 0) return 0;
  // Completion is reported later as OnSend, through OnBytesWritten.
  qint64 written = socket_->write(data, length);
  if (written < 0) {
    SetError(se::kConnectionAborted, socket_->errorString().toStdString());
    return -1;
  }
  return static_cast<int>(written);
}

int QtTransport::Receive(char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) {
    SetError(se::kInvalidArgument, {});
    return -1;
  }
  if (socket_ == nullptr) {
    SetError(kNotConnected, {});
    return -1;
  }
  qint64 count = socket_->isOpen() ? socket_->read(buffer, capacity) : 0;
  if (count > 0) {
    // bytesRead_ counts what the owner has taken. PumpReceive compares it before and after
    // OnReceive to see whether the owner read anything.
    bytesRead_ += static_cast<std::uint64_t>(count);
    return static_cast<int>(count);
  }
  // 0 means an orderly end once the buffer is empty, since eof_ is set only on a clean close. An
  // empty read gives kWouldBlock while the connection is live. After an error close it gives
  // kNotConnected.
  if (eof_) return 0;
  if (phase_ == Phase::kConnecting || phase_ == Phase::kOpen || phase_ == Phase::kSecuring) {
    SetError(se::kWouldBlock, {});
  } else {
    SetError(kNotConnected, {});
  }
  return -1;
}

void QtTransport::SelectEvents(int eventMask) {
  // `added` holds only the bits being switched on. Example: changing from Read to Read|Write gives
  // added = Write, which delivers an owed OnSend.
  int added = eventMask & ~eventMask_;
  eventMask_ = eventMask;
  if (socket_ == nullptr) return;
  // A bytesWritten that came while Write was not selected was remembered in sendOwed_. Selecting
  // Write now delivers it from the event loop.
  if ((added & common::kEventWrite) && sendOwed_) {
    sendOwed_ = false;
    Post([this] {
      if ((eventMask_ & common::kEventWrite) && (phase_ == Phase::kOpen || phase_ == Phase::kSecuring)) {
        Notify([](TransportEvents& sink) { sink.OnSend(0); });
      }
    });
  }
  // Selecting Read when data is already buffered, or after the peer has left, posts a pump, so
  // OnReceive or OnClose comes without waiting for another readyRead.
  if ((added & common::kEventRead) && (socket_->bytesAvailable() > 0 || phase_ == Phase::kPeerGone)) PostPump();
}

void QtTransport::OnConnected() {
  if (tls_ == common::TlsMode::Implicit) return;  // OnConnect waits for the handshake
  RunSoon([this] {
    if (phase_ != Phase::kConnecting) return;
    phase_ = Phase::kOpen;
    RestartTimer();
    if (!Notify([](TransportEvents& sink) { sink.OnConnect(0); })) return;
    // Data that arrived together with the connection, such as a greeting, is offered now, because
    // OnReadyRead does not pump while Connecting.
    if (socket_ != nullptr && phase_ == Phase::kOpen && socket_->bytesAvailable() > 0) PostPump();
  });
}

void QtTransport::OnEncrypted() {
  RunSoon([this] {
    // Connecting means the implicit TLS handshake has finished. Securing means STARTTLS has
    // finished. In any other phase the signal is stale and is dropped.
    if (phase_ == Phase::kConnecting) {
      phase_ = Phase::kOpen;
      RestartTimer();
      if (!Notify([](TransportEvents& sink) { sink.OnConnect(0); })) return;
    } else if (phase_ == Phase::kSecuring) {
      phase_ = Phase::kOpen;
      RestartTimer();
      if (!Notify([](TransportEvents& sink) { sink.OnSecured(0); })) return;
    } else {
      return;
    }
    if (socket_ != nullptr && phase_ == Phase::kOpen && socket_->bytesAvailable() > 0) PostPump();
  });
}

void QtTransport::OnSocketError(int qtError) {
  if (socket_ == nullptr) return;
  auto error = static_cast<QAbstractSocket::SocketError>(qtError);
  std::string qtText = socket_->errorString().toStdString();
  bool tlsError = error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
                  error == QAbstractSocket::SslInvalidUserDataError;
  // Text gathered from sslErrors, when there is any, is more specific than Qt's errorString.
  std::string tlsText = !tlsErrorText_.empty() ? tlsErrorText_ : qtText;

  switch (phase_) {
    case Phase::kConnecting:
      if (tlsError) {
        FailConnect(se::kTlsFailure, tlsText);
      } else if (error == QAbstractSocket::RemoteHostClosedError) {
        // With implicit TLS, a close before OnConnect happens during the handshake, so it is
        // reported as a TLS failure.
        FailConnect(tls_ == common::TlsMode::Implicit ? se::kTlsFailure : se::kConnectionReset,
                    tls_ == common::TlsMode::Implicit ? kClosedInHandshake : "");
      } else if (error == QAbstractSocket::ConnectionRefusedError) {
        FailConnect(se::kConnectionRefused, "Connection refused by " + Where());
      } else if (error == QAbstractSocket::HostNotFoundError) {
        FailConnect(se::kHostNotFound, "Host " + host_ + " not found");
      } else if (error == QAbstractSocket::SocketTimeoutError) {
        FailConnect(se::kTimedOut, qtText);
      } else if (error == QAbstractSocket::NetworkError) {
        FailConnect(se::kConnectionReset, qtText);
      } else {
        FailConnect(se::kConnectionAborted, qtText);
      }
      break;
    case Phase::kSecuring:
      FailSecure(se::kTlsFailure, error == QAbstractSocket::RemoteHostClosedError && tlsErrorText_.empty()
                                      ? std::string(kClosedInHandshake)
                                      : tlsText);
      break;
    case Phase::kOpen:
      if (error == QAbstractSocket::RemoteHostClosedError) {
        // A remote close on an open connection is an orderly end (code 0). The buffered rest is
        // still delivered before OnClose.
        PeerGone(0, {});
      } else if (tlsError) {
        PeerGone(se::kTlsFailure, tlsText);
      } else if (error == QAbstractSocket::NetworkError) {
        PeerGone(se::kConnectionReset, {});
      } else {
        PeerGone(se::kConnectionAborted, qtText);
      }
      break;
    default:
      break;
  }
}

void QtTransport::OnDisconnected() {
  // Qt may signal both errorOccurred and disconnected for one loss. The phase checks in
  // FailConnect, FailSecure and PeerGone turn the second into a no-op.
  switch (phase_) {
    case Phase::kConnecting:
      if (tls_ == common::TlsMode::Implicit) {
        FailConnect(se::kTlsFailure, !tlsErrorText_.empty() ? tlsErrorText_ : std::string(kClosedInHandshake));
      } else {
        FailConnect(se::kConnectionReset, {});
      }
      break;
    case Phase::kSecuring:
      FailSecure(se::kTlsFailure, !tlsErrorText_.empty() ? tlsErrorText_ : std::string(kClosedInHandshake));
      break;
    case Phase::kOpen:
      PeerGone(0, {});
      break;
    default:
      break;
  }
}

void QtTransport::OnReadyRead() {
  // Incoming data restarts the timer in every live phase. Data that arrives while Connecting is
  // not pumped until OnConnect has gone out.
  if (phase_ == Phase::kConnecting || phase_ == Phase::kOpen || phase_ == Phase::kSecuring) RestartTimer();
  if (phase_ == Phase::kOpen || phase_ == Phase::kSecuring || phase_ == Phase::kPeerGone) PumpReceive();
}

void QtTransport::OnBytesWritten() {
  if (phase_ != Phase::kOpen && phase_ != Phase::kSecuring) return;
  if (eventMask_ & common::kEventWrite) {
    Notify([](TransportEvents& sink) { sink.OnSend(0); });
  } else {
    sendOwed_ = true;
  }
}

void QtTransport::OnInactivity() {
  if (phase_ != Phase::kConnecting && phase_ != Phase::kSecuring && phase_ != Phase::kOpen) return;
  // The socket is finished: silence it first so aborting it reports nothing.
  if (socket_ != nullptr) {
    // Unlike PeerGone, a timed-out open connection ends at once with OnClose(kTimedOut); no pump
    // delivers what is left.
    QObject::disconnect(socket_, nullptr, guard_, nullptr);
    socket_->abort();
  }
  std::string wait = Duration(options_.inactivityTimeoutMs);
  if (phase_ == Phase::kConnecting) {
    FailConnect(se::kTimedOut, "No answer from " + Where() + " within " + wait);
  } else if (phase_ == Phase::kSecuring) {
    FailSecure(se::kTimedOut, "The server did not complete the TLS handshake within " + wait);
  } else {
    phase_ = Phase::kDone;
    SetError(se::kTimedOut, "No reply from the server for " + wait);
    Notify([](TransportEvents& sink) { sink.OnClose(se::kTimedOut); });
  }
}

std::string QtTransport::Where() const { return host_ + " port " + std::to_string(port_); }

void QtTransport::FailConnect(int code, const std::string& text) {
  // Every path to Done first checks the phase, so several failures for one attempt produce a
  // single OnConnect.
  RunSoon([this, code, text] {
    if (phase_ != Phase::kConnecting) return;
    phase_ = Phase::kDone;
    timer_->stop();
    SetError(code, text);
    Notify([code](TransportEvents& sink) { sink.OnConnect(code); });
  });
}

void QtTransport::FailSecure(int code, const std::string& text) {
  RunSoon([this, code, text] {
    if (phase_ != Phase::kSecuring) return;
    phase_ = Phase::kDone;
    timer_->stop();
    SetError(code, text);
    Notify([code](TransportEvents& sink) { sink.OnSecured(code); });
  });
}

void QtTransport::PeerGone(int code, const std::string& text) {
  if (phase_ != Phase::kOpen) return;
  phase_ = Phase::kPeerGone;
  // Only an orderly close sets eof_, so Receive returns 0 only then. After an error close, a
  // drained buffer reads as kNotConnected.
  eof_ = code == 0;
  closeCode_ = code;
  closeText_ = text;
  timer_->stop();
  // The rest of the buffer and then OnClose come from the event loop.
  PostPump();
}

void QtTransport::PostPump() {
  // At most one pump is queued at a time. The step clears pumpPosted_ itself, and Connect or Close
  // clear it when their generation bump drops the queued step.
  if (pumpPosted_) return;
  pumpPosted_ = true;
  Post([this] {
    pumpPosted_ = false;
    PumpReceive();
  });
}

void QtTransport::PumpReceive() {
  auto flowing = [this] {
    return socket_ != nullptr && (phase_ == Phase::kOpen || phase_ == Phase::kSecuring || phase_ == Phase::kPeerGone);
  };
  if (!flowing()) return;
  if ((eventMask_ & common::kEventRead) && socket_->bytesAvailable() > 0) {
    std::uint64_t before = bytesRead_;
    // receiveDepth_ counts nested OnReceive calls. When Notify returns false the transport is
    // gone, so the counter is left as it is.
    ++receiveDepth_;
    if (!Notify([](TransportEvents& sink) { sink.OnReceive(0); })) return;
    --receiveDepth_;
    if (!flowing()) return;
    if (socket_->bytesAvailable() > 0) {
      // Level-triggered: come back for the rest without recursing.
      if (bytesRead_ != before) {
        PostPump();
        return;
      }
      // Nothing taken: inside an outer OnReceive (which comes back when it
      // returns), or an owner that waits for something else first.
      if (receiveDepth_ > 0 || phase_ != Phase::kPeerGone) return;
    }
  }
  // OnClose waits until no OnReceive is still running. The outer call's own pass finishes the
  // close.
  if (phase_ != Phase::kPeerGone || receiveDepth_ > 0) return;
  phase_ = Phase::kDone;
  // An orderly close leaves the last error as it was. An error close stores its code and text
  // before OnClose is sent.
  if (closeCode_ != 0) SetError(closeCode_, closeText_);
  int code = closeCode_;
  Notify([code](TransportEvents& sink) { sink.OnClose(code); });
}

}  // namespace sorvane::platform
