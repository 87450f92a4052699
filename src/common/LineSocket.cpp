/*
 * Registers itself for the transport's events at construction and unregisters at destruction.
 * Outgoing text queues in pendingOutput_ and leaves in pieces of at most kSendPiece bytes. After
 * each piece canWrite_ is cleared, and OnSend sets it again and flushes the next piece. Incoming
 * bytes go through AssembleLine, which grows partialLine_ up to an LF, moves it into currentLine_
 * and tokenises it for ProcessLine. Once isActive_ is false, through Disconnect or an invalid
 * handle at SendLine, nothing more is sent or assembled.
 */
#include "common/LineSocket.h"

#include <algorithm>
#include <cstring>

#include "common/SocketError.h"
#include "common/TextUtil.h"

namespace sorvane::common {

LineSocket::LineSocket(std::unique_ptr<Transport> transport, Delimiters delimiters)
    : transport_(std::move(transport)), delimiters_(delimiters) {
  transport_->SetEvents(this);
}

LineSocket::~LineSocket() {
  // Unregisters before closing so the transport reports no event to an object that is being
  // destroyed.
  transport_->SetEvents(nullptr);
  transport_->Close();
}

bool LineSocket::Connect(const std::string& host, int port, TlsMode tls) {
  return transport_->Connect(host, port, tls);
}

bool LineSocket::HandleValid() const { return transport_->IsValid(); }

void LineSocket::SendLine(std::string_view text) {
  // An invalid handle also marks the connection inactive, so later text is dropped without another
  // check.
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  pendingOutput_.append(text);
  FlushOutput();
}

void LineSocket::FlushOutput() {
  if (!isActive_ || !HandleValid()) return;
  outputDrained_ = false;
  // With nothing queued, the socket stops asking for write events and listens only for reads and
  // close.
  if (pendingOutput_.empty()) {
    outputDrained_ = true;
    canWrite_ = true;
    transport_->SelectEvents(kEventRead | kEventClose);
    return;
  }
  if (canWrite_) {
    int piece = static_cast<int>(std::min<size_t>(pendingOutput_.size(), kSendPiece));
    int sent = transport_->Send(pendingOutput_.data(), piece);
    if (sent < 0) {
      int error = transport_->LastError();
      // Anything but would-block or reset: stop here, keep the output queued.
      if (error != socket_error::kWouldBlock && error != socket_error::kConnectionReset) return;
    } else if (sent > 0) {
      pendingOutput_.erase(0, static_cast<size_t>(sent));
      // No further piece is sent until OnSend reports the transport ready again; a send of zero
      // bytes leaves canWrite_ set.
      canWrite_ = false;
    }
  }
  if (HandleValid()) transport_->SelectEvents(kEventRead | kEventWrite | kEventClose);
}

void LineSocket::OnSend(int /*errorCode*/) {
  canWrite_ = true;
  FlushOutput();
}

bool LineSocket::FirstTokenIs(std::string_view word) const { return EqualsNoCase(tokens_[0], word); }

void LineSocket::Disconnect(int /*ignored*/) {
  isActive_ = false;
  transport_->Close();
}

bool LineSocket::AssembleLine(const char* buffer, int count, int& position) {
  if (!isActive_ || !HandleValid()) return false;
  bool lineEnded = false;
  while (position < count && !lineEnded) {
    char c = buffer[position++];
    if (c == '\n') {
      lineEnded = true;
      // A line cut by a NUL keeps no LF, so its text ends where the NUL was.
      if (!partialCut_) partialLine_ += c;
    } else if (c == '\0') {
      // From a NUL onwards, every byte up to the LF is dropped.
      partialCut_ = true;
    } else if (!partialCut_) {
      if (partialLine_.size() < kMaxLineLength) {
        partialLine_ += c;
      } else {
        partialOverlong_ = true;
      }
    }
  }
  if (!lineEnded) return false;
  const bool cut = partialCut_ || partialOverlong_;
  partialCut_ = false;
  partialOverlong_ = false;
  if (!isActive_ || !HandleValid()) return false;
  // The line moves into currentLine_, and partialLine_ is cleared so the next line starts empty.
  currentLine_ = std::move(partialLine_);
  partialLine_.clear();
  lineCut_ = cut;
  SplitTokens();
  return true;
}

void LineSocket::SetCurrentLine(std::string line) {
  currentLine_ = std::move(line);
  lineCut_ = false;
  SplitTokens();
}

void LineSocket::DiscardPartialLine() {
  partialLine_.clear();
  partialCut_ = false;
  partialOverlong_ = false;
}

void LineSocket::SplitTokens() {
  std::string_view line = currentLine_;
  // Tokens come only from the text before the first CR or LF; "+OK 2 320\r\n" gives "+OK", "2" and
  // "320".
  line = line.substr(0, std::min(line.find('\r'), line.find('\n')));
  std::string rest = Trimmed(line);
  for (auto& token : tokens_) token.clear();
  tokenCount_ = 0;
  const char* delimiters = delimiters_ == Delimiters::Space ? " " : " -";
  // Splitting stops after kMaxTokens tokens, and any text left after the fifth is not kept. With
  // SpaceOrHyphen, "250-SIZE 100" gives "250", "SIZE" and "100".
  while (!rest.empty() && tokenCount_ < kMaxTokens) {
    // When no delimiter is found, npos is capped to the remaining length, so the last token takes
    // the rest.
    size_t end = std::min(rest.find_first_of(delimiters), rest.size());
    tokens_[tokenCount_] = rest.substr(0, end);
    rest = Trimmed(std::string_view(rest).substr(end));
    ++tokenCount_;
  }
}

}  // namespace sorvane::common
