#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/Transport.h"

namespace sorvane::common {

// The base of every text-protocol client: queues outgoing text and sends it
// as fast as the transport takes it, cuts incoming bytes into lines, splits
// each line into at most five tokens and hands it to ProcessLine().
// A LineSocket lives on one thread: the one its transport reports events on.
class LineSocket : public TransportEvents {
 public:
  static constexpr int kBufferSize = 20480;
  // One read asks for at most this many bytes.
  static constexpr int kReadSize = kBufferSize - 1;
  // One send offers at most this many bytes.
  static constexpr int kSendPiece = 20480;
  // Bytes of one line kept at most; the rest of a longer line is dropped so a
  // hostile peer cannot exhaust memory (lineCut() tells).
  static constexpr size_t kMaxLineLength = 1 << 20;
  static constexpr int kMaxTokens = 5;

  enum class Delimiters { Space, SpaceOrHyphen };

  LineSocket(std::unique_ptr<Transport> transport, Delimiters delimiters);
  virtual ~LineSocket();
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;

  // Starts connecting; false when the attempt failed at once (error in
  // transport().LastError()). The outcome arrives in OnConnect.
  bool Connect(const std::string& host, int port, TlsMode tls);

  // Queues text (which carries its own CR LF) and flushes. After Disconnect
  // the text is dropped.
  void SendLine(std::string_view text);
  void FlushOutput();
  bool FirstTokenIs(std::string_view word) const;
  // Marks the connection unusable and closes the transport.
  void Disconnect(int ignored = 0);

  // Moves bytes from buffer[position..count) into the partial line, up to and
  // including the first LF; true when a line was completed (and tokenised).
  bool AssembleLine(const char* buffer, int count, int& position);
  // Handles currentLine / tokens.
  virtual void ProcessLine() = 0;

  void OnSend(int errorCode) override;

  bool isActive() const { return isActive_; }
  bool HandleValid() const;
  const std::string& currentLine() const { return currentLine_; }
  // The current line lost bytes on the way in: a NUL ended its text, or it
  // was longer than kMaxLineLength. Its text is then not what the peer sent.
  bool lineCut() const { return lineCut_; }
  const std::string& token(int index) const { return tokens_[index]; }
  int tokenCount() const { return tokenCount_; }
  const std::string& pendingOutput() const { return pendingOutput_; }
  Transport& transport() { return *transport_; }

 protected:
  // Replaces the current line and its tokens (the POP3 end-of-message rule).
  void SetCurrentLine(std::string line);
  void SplitTokens();
  // Forgets the bytes received since the last LF (those that came in plain
  // text before a TLS handshake are not part of the protected session).
  void DiscardPartialLine();

  std::unique_ptr<Transport> transport_;
  std::array<char, kBufferSize> receiveBuffer_{};
  bool inReceive_ = false;
  bool outputDrained_ = true;
  bool isActive_ = true;
  bool canWrite_ = true;
  std::string pendingOutput_;
  std::array<std::string, kMaxTokens> tokens_;
  int tokenCount_ = 0;
  std::string currentLine_;
  std::string partialLine_;
  bool lineCut_ = false;

 private:
  Delimiters delimiters_;
  // A NUL byte ended the partial line's text; bytes up to the LF are lost.
  bool partialCut_ = false;
  // The partial line reached kMaxLineLength; later bytes up to the LF are lost.
  bool partialOverlong_ = false;
};

}  // namespace sorvane::common
