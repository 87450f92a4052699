// libFuzzer target: an SMTP session on the scripted transport, driven by
// fuzz input as the server's replies (cut into reads of a chosen size) for a
// restore, a forward or a redirect, with or without authentication and TLS.
// Whatever the server says, the client writes only its own commands and the
// message's data block, the data only after DATA and never the credentials
// before TLS is up, and the data block reads back as the message.
//
// Input: a flags byte, a read size byte, a text length byte, that many bytes
// of message text, then the server's bytes.
//   flags bits 0-1: mode ("", "Forward", "Redirect", "Restore")
//         bit 2:    Authenticate
//         bits 3-4: TLS (plain, implicit, STARTTLS, plain)
//         bit 5:    the TLS handshake fails
//         bit 6:    the connect fails

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/SocketError.h"
#include "mail/SmtpData.h"
#include "mail/SmtpSession.h"
#include "support/FuzzCheck.h"
#include "support/RecordingSinks.h"
#include "support/ScriptedTransport.h"
#include "support/TextLines.h"

namespace {

using namespace sorvane;

constexpr const char* kRecipient = "me@example.com";
constexpr const char* kUserLine = "dXNlcg==";      // "user"
constexpr const char* kPasswordLine = "c2VjcmV0";  // "secret"

// What a server makes of a data block: lines up to the lone ".", each with
// one leading dot removed. Checks there is exactly one end, at the end.
std::string ReadBack(std::string_view block) {
  std::string text;
  size_t start = 0;
  for (;;) {
    const size_t end = block.find("\r\n", start);
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view line = block.substr(start, end - start);
    start = end + 2;
    if (line == ".") break;
    if (!line.empty() && line.front() == '.') line.remove_prefix(1);
    text.append(line);
    text += "\r\n";
  }
  FUZZ_CHECK(start == block.size());
  return text;
}

// Everything the client wrote is one of its commands, or the data block
// right after DATA. `beforeTls`: written before the TLS session was up.
void CheckWritten(std::string_view written, const std::string& data, bool beforeTls) {
  const std::string commands[] = {"EHLO SVP",
                                  "HELO SVP",
                                  "STARTTLS",
                                  "AUTH LOGIN",
                                  kUserLine,
                                  kPasswordLine,
                                  std::string("MAIL FROM:<") + kRecipient + ">",
                                  std::string("RCPT TO: <") + kRecipient + ">",
                                  "DATA",
                                  "QUIT"};
  bool afterData = false;
  while (!written.empty()) {
    if (afterData && written.starts_with(data)) {
      written.remove_prefix(data.size());
      afterData = false;
      continue;
    }
    const size_t end = written.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view line = written.substr(0, end);
    bool known = false;
    for (const std::string& command : commands) known = known || line == command;
    FUZZ_CHECK(known);
    if (beforeTls) FUZZ_CHECK(line != "AUTH LOGIN" && line != kUserLine && line != kPasswordLine);
    afterData = line == "DATA";
    written.remove_prefix(end + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const unsigned flags = static_cast<unsigned char>(input[0]);
  const size_t chunk = static_cast<unsigned char>(input[1]);
  const size_t textLength = std::min<size_t>(static_cast<unsigned char>(input[2]), size - 3);
  const std::string text(input.substr(3, textLength));
  const std::string_view replies = input.substr(3 + textLength);

  static const char* const kModes[] = {"", mail::send_mode::kForward, mail::send_mode::kRedirect,
                                       mail::send_mode::kRestore};
  const std::string mode = kModes[flags & 3];
  const bool authenticate = (flags & 4) != 0;
  const common::TlsMode tlsModes[] = {common::TlsMode::Plain, common::TlsMode::Implicit, common::TlsMode::StartTls,
                                      common::TlsMode::Plain};
  const common::TlsMode tls = tlsModes[(flags >> 3) & 3];
  const bool handshakeFails = (flags & 32) != 0;
  const bool connectFails = (flags & 64) != 0;

  mail::OutgoingMessage message{kRecipient, text, "/nonexistent/copy"};
  const std::string data =
      (mail::IsRestoreMode(mode) ? std::string(mail::SmtpSession::kRestoredLine) + "\r\n" : std::string()) +
      mail::SmtpDataBlock(text);
  // The data block itself: one end, and it reads back as the text.
  FUZZ_CHECK(ReadBack(data) ==
             (mail::IsRestoreMode(mode) ? std::string(mail::SmtpSession::kRestoredLine) + "\r\n" : std::string()) +
                 test::WithCrLf(text));

  test::RecordingStatus status;
  test::RecordingErrors errors;
  auto scripted = std::make_unique<test::ScriptedTransport>();
  test::ScriptedTransport* transport = scripted.get();
  mail::SmtpSession session(std::move(scripted), mail::SmtpContext{status, errors, nullptr},
                            mail::SmtpSettings{"smtp.example.com", authenticate, "user", "secret"});
  session.SetMessage(&message);
  session.SetMode(mode);
  if (!session.Start("smtp.example.com", 25, tls)) return 0;
  transport->CompleteConnect(connectFails ? common::socket_error::kConnectionRefused : 0);

  std::string written;
  bool tlsDone = tls == common::TlsMode::Implicit;
  const size_t step = chunk == 0 ? replies.size() + 1 : chunk;
  for (size_t at = 0; at < replies.size(); at += step) {
    transport->ServerSends(replies.substr(at, step));
    if (transport->tlsStarted && !tlsDone) {
      tlsDone = true;
      const std::string plain = transport->TakeWritten();
      CheckWritten(plain, data, true);
      transport->CompleteTls(handshakeFails ? common::socket_error::kTlsFailure : 0);
    }
    written += transport->TakeWritten();
  }
  if (!transport->closed) transport->PeerCloses(0);
  // Replies that came before the commands they answer can end the session
  // with output still queued: that counts as written too.
  written += transport->TakeWritten() + session.pendingOutput();
  CheckWritten(written, data, tls == common::TlsMode::StartTls && !tlsDone);

  FUZZ_CHECK(session.runState() == mail::SmtpSession::kFinished);
  FUZZ_CHECK(!session.succeeded() || written.find(data) != std::string::npos);
  return 0;
}
