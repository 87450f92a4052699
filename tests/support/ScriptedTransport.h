#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Transport.h"

namespace sorvane::test {

// An in-memory transport driven by the test: it plays the server's bytes in
// chosen read sizes, records what the client wrote, and delivers every event
// from Pump(), never from inside a call the client made (as a real socket
// reports through its event loop).
class ScriptedTransport : public common::Transport {
 public:
  // Test side -------------------------------------------------------------
  // Queues bytes from the server and pumps them to the client.
  void ServerSends(std::string_view bytes);
  // At most this many bytes per read (0: as many as the client asks for).
  void SetReadChunk(size_t bytes) { readChunk_ = bytes; }
  void CompleteConnect(int errorCode = 0);
  void CompleteTls(int errorCode = 0);
  // The peer closed (0) or the connection failed / timed out (an error code).
  void PeerCloses(int errorCode = 0, std::string errorText = {});
  // The next Send fails with this error (kWouldBlock, kConnectionReset, ...).
  void FailNextSend(int errorCode) { failNextSend_ = errorCode; }
  // Bytes the client wrote since the last call.
  std::string TakeWritten();
  // Called with every complete line the client writes (CR LF included), from
  // Pump(); whatever it passes to ServerSends is delivered after it.
  std::function<void(const std::string& line)> onClientLine;
  // Delivers pending events until nothing is left.
  void Pump();

  std::string host;
  int port = 0;
  common::TlsMode connectTls = common::TlsMode::Plain;
  bool tlsStarted = false;
  bool closed = false;
  int connectCalls = 0;
  int eventMask = 0;
  int connectFailsWith = 0;    // Connect returns false with this error
  int largestReadAsked = 0;    // the largest capacity a Receive call offered
  std::vector<int> sendSizes;  // bytes offered by each Send call

  // Transport ---------------------------------------------------------------
  void SetEvents(common::TransportEvents* events) override { events_ = events; }
  bool Connect(const std::string& host, int port, common::TlsMode tls) override;
  void StartTls() override { tlsStarted = true; }
  int Send(const char* data, int length) override;
  int Receive(char* buffer, int capacity) override;
  void SelectEvents(int mask) override { eventMask = mask; }
  void Close() override { closed = true; }
  bool IsValid() const override { return !closed; }
  int LastError() const override { return lastError_; }
  std::string ErrorText() const override { return errorText_; }

 private:
  common::TransportEvents* events_ = nullptr;
  std::string inbound_;
  std::string written_;
  std::string clientPartial_;
  std::deque<std::string> clientLines_;
  size_t readChunk_ = 0;
  bool sendEventPending_ = false;
  bool pumping_ = false;
  int failNextSend_ = 0;
  int lastError_ = 0;
  std::string errorText_;
};

}  // namespace sorvane::test
