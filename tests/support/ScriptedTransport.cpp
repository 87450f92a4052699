/*
 * A fake transport whose client-facing calls (Connect, Send, Receive) only record arguments or
 * move bytes between strings. Events reach the client only through Pump, which the test-side
 * methods call. Send splits outgoing bytes into lines queued for onClientLine, and ServerSends
 * fills inbound_, which Receive drains. Pump repeats until a pass makes no progress. A flag turns
 * nested Pump calls made from handlers into no-ops.
 */
#include "support/ScriptedTransport.h"

#include <algorithm>
#include <cstring>

#include "common/SocketError.h"

namespace sorvane::test {

bool ScriptedTransport::Connect(const std::string& toHost, int toPort, common::TlsMode tls) {
  // Arguments are recorded even when the connect is scripted to fail, so tests can check them.
  ++connectCalls;
  host = toHost;
  port = toPort;
  connectTls = tls;
  // No OnConnect is raised here; the test raises it later with CompleteConnect.
  if (connectFailsWith != 0) {
    lastError_ = connectFailsWith;
    return false;
  }
  return true;
}

int ScriptedTransport::Send(const char* data, int length) {
  // After a close, Send fails as a reset without recording a size.
  if (closed) {
    lastError_ = common::socket_error::kConnectionReset;
    return -1;
  }
  // The size is recorded before a scripted failure, so failed attempts still appear in sendSizes.
  sendSizes.push_back(length);
  if (failNextSend_ != 0) {
    lastError_ = failNextSend_;
    failNextSend_ = 0;
    return -1;
  }
  std::string_view bytes(data, static_cast<size_t>(length));
  written_.append(bytes);
  for (char c : bytes) {
    // Bytes after the last newline wait in clientPartial_ until a later Send completes the line.
    clientPartial_ += c;
    if (c == '\n') {
      clientLines_.push_back(std::move(clientPartial_));
      clientPartial_.clear();
    }
  }
  // OnSend is raised later by Pump, never from inside Send.
  sendEventPending_ = true;
  return length;
}

int ScriptedTransport::Receive(char* buffer, int capacity) {
  largestReadAsked = std::max(largestReadAsked, capacity);
  // An empty queue reports would-block, as a non-blocking socket does.
  if (inbound_.empty()) {
    lastError_ = common::socket_error::kWouldBlock;
    return -1;
  }
  size_t count = std::min(inbound_.size(), static_cast<size_t>(capacity));
  // For example, with 10 bytes queued, a capacity of 8 and a chunk of 3, the call returns 3 bytes
  // and leaves 7.
  if (readChunk_ > 0) count = std::min(count, readChunk_);
  std::memcpy(buffer, inbound_.data(), count);
  inbound_.erase(0, count);
  return static_cast<int>(count);
}

void ScriptedTransport::ServerSends(std::string_view bytes) {
  inbound_.append(bytes);
  Pump();
}

void ScriptedTransport::CompleteConnect(int errorCode) {
  lastError_ = errorCode;
  if (events_) events_->OnConnect(errorCode);
  Pump();
}

void ScriptedTransport::CompleteTls(int errorCode) {
  lastError_ = errorCode;
  if (events_) events_->OnSecured(errorCode);
  Pump();
}

void ScriptedTransport::PeerCloses(int errorCode, std::string errorText) {
  // Pumps first, so queued bytes and lines are delivered before the close event.
  Pump();
  lastError_ = errorCode;
  errorText_ = std::move(errorText);
  if (events_) events_->OnClose(errorCode);
  // Set after OnClose, so the handler still sees IsValid() true; afterwards Pump delivers nothing
  // more.
  closed = true;
}

std::string ScriptedTransport::TakeWritten() {
  // Pumps first, so replies that the pending events trigger are included in what is returned.
  Pump();
  std::string out;
  out.swap(written_);
  return out;
}

void ScriptedTransport::Pump() {
  // A Pump called from inside a handler returns at once; the outer loop picks up the new work.
  if (pumping_) return;
  pumping_ = true;
  bool progress = true;
  while (progress && !closed) {
    progress = false;
    while (!clientLines_.empty()) {
      std::string line = std::move(clientLines_.front());
      clientLines_.pop_front();
      if (onClientLine) onClientLine(line);
      progress = true;
    }
    if (sendEventPending_ && events_) {
      sendEventPending_ = false;
      events_->OnSend(0);
      progress = true;
    }
    if (!inbound_.empty() && events_) {
      size_t before = inbound_.size();
      events_->OnReceive(0);
      // Delivering OnReceive counts as progress only when the client consumed bytes; otherwise
      // unread data would keep the loop spinning.
      progress = progress || inbound_.size() != before;
    }
  }
  pumping_ = false;
}

}  // namespace sorvane::test
