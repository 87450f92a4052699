#pragma once

#include <cstdint>
#include <string>

#include "common/Transport.h"

class QObject;
class QSslSocket;
class QTimer;

namespace sorvane::platform {

struct TransportOptions {
  // A connection that receives nothing for this long reports
  // OnClose(kTimedOut); it also bounds connect + TLS handshake time (then
  // OnConnect(kTimedOut)) and a STARTTLS handshake (OnSecured(kTimedOut)).
  // Zero or less switches the time-out off.
  int inactivityTimeoutMs = 120000;
  // PEM certificates trusted in addition to the system store (tests use it
  // for their own certificate authority). Verification always stays on.
  std::string extraCaFile;
};

// The real transport: a QSslSocket in every mode (Plain never starts
// encryption). It lives on the thread that created it and reports events
// there, from that thread's event loop. Certificates are verified against the
// system store (plus extraCaFile); a failed check is kTlsFailure with the
// reason in ErrorText(), never a silent fall-back to plain text. A
// certificate whose authority is not trusted says so and how to trust it.
// A failed connect's ErrorText() names the host (and port).
//
// StartTls() drops the bytes received in plain text and not yet read: what
// a reader gets after it comes out of the TLS session only.
//
// Reads are level-triggered: after OnReceive returns with bytes still
// buffered, another OnReceive follows from the event loop. When the peer
// closes, OnReceive keeps coming until the buffer is empty, then OnClose(0).
// SelectEvents honours kEventRead and kEventWrite (a suppressed event is
// delivered once it is selected again); OnConnect, OnClose and OnSecured are
// always delivered. No event reaches the sink after Close().
class QtTransport : public common::Transport {
 public:
  explicit QtTransport(TransportOptions options = {});
  ~QtTransport() override;
  QtTransport(const QtTransport&) = delete;
  QtTransport& operator=(const QtTransport&) = delete;

  void SetEvents(common::TransportEvents* events) override;
  bool Connect(const std::string& host, int port, common::TlsMode tls) override;
  void StartTls() override;
  int Send(const char* data, int length) override;
  int Receive(char* buffer, int capacity) override;
  void SelectEvents(int eventMask) override;
  // Flushes what was sent and closes gracefully; the socket finishes on its
  // own (bounded by the inactivity time-out) while this object moves on.
  void Close() override;
  bool IsValid() const override;
  int LastError() const override;
  std::string ErrorText() const override;

 private:
  enum class Phase {
    kIdle,         // never connected, or closed
    kConnecting,   // TCP connect (and the implicit TLS handshake) running
    kOpen,         // connected; data flows
    kSecuring,     // STARTTLS handshake running
    kPeerGone,     // the peer closed or the connection broke; draining
    kDone,         // a failed connect / STARTTLS or the close was reported
  };

  void AttachSignals();
  void ReleaseSocket(bool graceful);
  void OnConnected();
  void OnEncrypted();
  void OnSocketError(int qtError);
  void OnDisconnected();
  void OnReadyRead();
  void OnBytesWritten();
  void OnInactivity();

  // "host port 110", for the texts of a failed connect.
  std::string Where() const;
  void FailConnect(int code, const std::string& text);
  void FailSecure(int code, const std::string& text);
  void PeerGone(int code, const std::string& text);
  void PumpReceive();
  void PostPump();
  void SetError(int code, std::string text);
  void RestartTimer();
  // Runs an event on the sink; false when the sink destroyed this transport
  // during the call (the caller must return at once).
  template <typename Call>
  bool Notify(Call call);
  // Runs a step now, or from the event loop when it arose inside one of our
  // own calls (Connect, StartTls) so the caller never sees an event early.
  template <typename Step>
  void RunSoon(Step step);
  // Runs a step from the event loop unless the connection changed meanwhile.
  template <typename Step>
  void Post(Step step);

  TransportOptions options_;
  common::TransportEvents* sink_ = nullptr;
  QObject* guard_ = nullptr;  // receiver of every connection and queued call
  QTimer* timer_ = nullptr;
  QSslSocket* socket_ = nullptr;
  Phase phase_ = Phase::kIdle;
  common::TlsMode tls_ = common::TlsMode::Plain;
  bool open_ = false;  // a Connect() has not been followed by Close()
  bool eof_ = false;   // the peer closed: Receive() returns 0 once drained
  unsigned generation_ = 0;  // bumped by Connect() and Close()
  int eventMask_ = common::kEventRead | common::kEventWrite | common::kEventConnect | common::kEventClose;
  int inCall_ = 0;
  int receiveDepth_ = 0;
  bool pumpPosted_ = false;
  bool sendOwed_ = false;
  bool timerFiring_ = false;
  int closeCode_ = 0;
  std::string closeText_;
  std::string host_;
  int port_ = 0;
  std::string tlsErrorText_;
  std::uint64_t bytesRead_ = 0;
  int lastError_ = 0;
  std::string errorText_;
};

}  // namespace sorvane::platform
