#pragma once

#include <string>

namespace sorvane::common {

// Events a transport reports to its owner (the LineSocket). Every event
// arrives on the thread that owns the transport; errorCode is 0 or one of
// socket_error.
class TransportEvents {
 public:
  virtual void OnConnect(int errorCode) = 0;
  virtual void OnReceive(int errorCode) = 0;
  virtual void OnSend(int errorCode) = 0;
  // The peer closed, the connection broke, or the inactivity time-out ran
  // out (errorCode kTimedOut).
  virtual void OnClose(int errorCode) = 0;
  // The TLS handshake started by StartTls() has finished (0) or failed.
  virtual void OnSecured(int errorCode) = 0;

 protected:
  ~TransportEvents() = default;
};

enum class TlsMode { Plain, Implicit, StartTls };

// Which socket events the owner wants to hear about (they can be combined).
enum SocketEvent : int { kEventRead = 1, kEventWrite = 2, kEventConnect = 4, kEventClose = 8 };

// A non-blocking stream connection: the socket under a LineSocket. The real
// one lives in the platform layer; tests use a scripted one.
class Transport {
 public:
  virtual ~Transport() = default;

  virtual void SetEvents(TransportEvents* events) = 0;
  // Starts connecting; false when the attempt failed at once (see
  // LastError(); kWouldBlock never happens here). The outcome arrives in
  // OnConnect. With TlsMode::Implicit, OnConnect comes after the handshake.
  virtual bool Connect(const std::string& host, int port, TlsMode tls) = 0;
  // Upgrades an open plain connection to TLS (STLS / STARTTLS).
  virtual void StartTls() = 0;
  // Bytes accepted (>= 0), or -1 with LastError() set.
  virtual int Send(const char* data, int length) = 0;
  // Bytes read (> 0), 0 when the peer has closed, or -1 with LastError().
  virtual int Receive(char* buffer, int capacity) = 0;
  virtual void SelectEvents(int eventMask) = 0;
  virtual void Close() = 0;
  // The handle is open (not yet closed).
  virtual bool IsValid() const = 0;
  virtual int LastError() const = 0;
  // Human-readable reason for the last error, empty when the system's text
  // for LastError() says it all.
  virtual std::string ErrorText() const = 0;
};

}  // namespace sorvane::common
