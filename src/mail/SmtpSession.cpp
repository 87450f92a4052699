/*
 * Runs one SMTP dialogue as a state machine driven by socket events. OnReceive assembles reply
 * lines and ProcessLine acts on each according to state_. The dialogue runs from the greeting
 * through HELO or EHLO, an optional STARTTLS followed by a second EHLO, optional AUTH LOGIN, then
 * MAIL FROM, RCPT TO, DATA, the body and QUIT. runState_, isActive_ and succeeded_ are what
 * SmtpSender polls. SetMessage must come before the connect completes, since OnConnect needs
 * outgoing_. Failures are reported through ctx_.errors and then QUIT is sent.
 */
#include "mail/SmtpSession.h"

#include "common/SocketError.h"
#include "common/TextUtil.h"
#include "mail/SmtpData.h"

namespace sorvane::mail {

namespace {

constexpr const char* kClientName = "SVP";

// Standard base64 with '=' padding, used for the AUTH LOGIN user and password. For "ab" the loop
// does not run, the two-byte branch builds v=0x616200, and the result is "YWI=".
std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Only whole three-byte groups are taken here; writing i + 2 < size avoids the underflow that
  // size - 2 would have for short input.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// An address placed in a command: line breaks would start another command.
std::string CommandSafe(const std::string& address) {
  // A recipient "a@b\r\nRSET" becomes "a@bRSET", one command line.
  std::string text;
  for (char c : address)
    if (c != '\r' && c != '\n') text += c;
  return text;
}

}  // namespace

// Reply lines split at a space or hyphen, so token(0) is the code both in "250 OK" and in
// "250-SIZE".
SmtpSession::SmtpSession(std::unique_ptr<common::Transport> transport, SmtpContext context, SmtpSettings settings)
    : LineSocket(std::move(transport), Delimiters::SpaceOrHyphen), ctx_(context), settings_(std::move(settings)) {}

SmtpSession::~SmtpSession() = default;

bool SmtpSession::Start(const std::string& host, int port, common::TlsMode tls) {
  // The mode is kept so that the greeting handler can choose between HELO and EHLO and decide
  // whether STARTTLS follows.
  tls_ = tls;
  // STARTTLS is a step of the dialogue; the transport connects plain.
  return Connect(host, port, tls == common::TlsMode::StartTls ? common::TlsMode::Plain : tls);
}

// ---------------------------------------------------------------------------
// Socket events

void SmtpSession::OnConnect(int errorCode) {
  // A connect without a message set takes the same ending as a failed connect.
  if (errorCode == 0 && outgoing_ != nullptr) {
    runState_ = kWorking;
    isActive_ = true;
    state_ = State::AwaitGreeting;
    ctx_.status.SetStatusLine("Connecting...");
    return;
  }
  runState_ = kFinished;
  state_ = State::Done;
  isActive_ = false;
  ctx_.errors.ReportError("Could not connect to Mail Server", errorCode, transport_->ErrorText());
}

void SmtpSession::OnReceive(int errorCode) {
  // An ended session, or one whose handle is gone, reads nothing and stays inactive, which ends
  // SmtpSender's wait.
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  // A nested call while lines are being processed, or an event carrying an error, reads nothing
  // and only re-arms the events, so the data is read later.
  if (inReceive_ || errorCode != 0) {
    transport_->SelectEvents(common::kEventRead | common::kEventWrite | common::kEventClose);
    return;
  }
  inReceive_ = true;
  int count = transport_->Receive(receiveBuffer_.data(), kReadSize);
  if (count == 0) {
    // The server hung up; a session waiting for a reply would wait forever.
    inReceive_ = false;
    End();
    return;
  }
  if (count < 0) {
    int error = transport_->LastError();
    if (error != common::socket_error::kWouldBlock)
      ctx_.errors.ReportError("Receiving from Channel", error, transport_->ErrorText());
  } else {
    // AssembleLine moves `position` along the buffer and yields one complete line at a time. Lines
    // after an End are left unprocessed.
    int position = 0;
    while (AssembleLine(receiveBuffer_.data(), count, position) && isActive_ && HandleValid()) ProcessLine();
  }
  inReceive_ = false;
  if (HandleValid()) transport_->SelectEvents(common::kEventRead | common::kEventWrite | common::kEventClose);
}

void SmtpSession::OnClose(int errorCode) {
  // A close after QUIT or End is expected. A close earlier in the dialogue without an error code
  // ends quietly, with succeeded_ still false.
  const bool unfinished = state_ != State::Quitting && state_ != State::Done;
  if (unfinished && errorCode != 0) {
    // A time-out or a broken connection in mid-dialogue.
    ctx_.errors.ReportError("Receiving from Channel", errorCode, transport_->ErrorText());
  }
  ctx_.status.SetStatusLine("");
  runState_ = kFinished;
  state_ = State::Done;
  isActive_ = false;
}

void SmtpSession::OnSecured(int errorCode) {
  // A TLS result outside the handshake state is ignored.
  if (state_ != State::Securing) return;
  if (errorCode != 0) {
    ctx_.errors.ReportError("Could not connect to Mail Server", errorCode, transport_->ErrorText());
    End();
    return;
  }
  // EHLO is sent again over the secured channel, and AwaitEhlo then leads on to AUTH or MAIL FROM.
  SendLine(common::Format("EHLO %s\r\n", kClientName));
  state_ = State::AwaitEhlo;
}

// ---------------------------------------------------------------------------
// The dialogue

bool SmtpSession::IsContinuation() const { return currentLine_.size() > 3 && currentLine_[3] == '-'; }

// Only a final line with a 4xx or 5xx code counts as a failure. States that use this check ignore
// any other unexpected reply and wait for the next line.
bool SmtpSession::IsFailureReply() const {
  const std::string& code = token(0);
  return !IsContinuation() && code.size() == 3 && (code[0] == '4' || code[0] == '5');
}

// The reply without its line end, used in error reports.
std::string SmtpSession::ReplyText() const {
  return currentLine_.substr(0, currentLine_.find_first_of("\r\n"));
}

void SmtpSession::ProcessLine() {
  // The EHLO reply before AUTH LOGIN is the one reply read by its first line.
  const bool firstLineEnough = state_ == State::AwaitEhlo && settings_.authenticate;
  // Continuations are skipped, so most states act on the final line of a multi-line reply. With
  // authentication, AUTH LOGIN follows the first "250-" line of the EHLO reply. The remaining
  // continuation lines of that reply are then skipped here, and its final "250" line is ignored in
  // AwaitUserPrompt.
  if (IsContinuation() && !firstLineEnough) return;

  switch (state_) {
    case State::Connecting:
    // Lines that arrive before the connect completes or during the TLS handshake are dropped.
    case State::Securing:  // anything before the handshake is not to be trusted
    case State::Done:
      return;
    case State::AwaitGreeting:
      // A greeting other than 220 quits without an error report.
      if (!FirstTokenIs("220")) {
        Quit();
      } else if (settings_.authenticate || tls_ != common::TlsMode::Plain) {
        SendLine(common::Format("EHLO %s\r\n", kClientName));
        state_ = tls_ == common::TlsMode::StartTls ? State::AwaitEhloBeforeTls : State::AwaitEhlo;
      } else {
        SendLine(common::Format("HELO %s\r\n", kClientName));
        state_ = State::AwaitHelo;
      }
      return;
    case State::AwaitHelo:
      // The HELO reply is not examined.
      SendMailFrom();
      return;
    case State::AwaitEhloBeforeTls:
      if (FirstTokenIs("250")) {
        SendLine("STARTTLS\r\n");
        state_ = State::AwaitStartTls;
      } else if (IsFailureReply()) {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    case State::AwaitStartTls:
      if (FirstTokenIs("220")) {
        state_ = State::Securing;
        // Bytes that came with the reply are not part of the TLS session.
        partialLine_.clear();
        // OnSecured continues once the handshake ends; until then the Securing state drops every
        // line.
        transport_->StartTls();
      } else {
        // Never a silent fall-back to plain text.
        ctx_.errors.ReportError("Could not connect to Mail Server", common::socket_error::kTlsFailure,
                                "The server refused STARTTLS: " + ReplyText());
        Quit();
      }
      return;
    case State::AwaitEhlo:
      if (FirstTokenIs("250")) {
        if (settings_.authenticate) {
          SendLine("AUTH LOGIN\r\n");
          state_ = State::AwaitUserPrompt;
        } else {
          SendMailFrom();
        }
      } else if (IsFailureReply()) {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    case State::AwaitUserPrompt:
      // The user name is sent base64-encoded after a 334 prompt; the prompt's text is not read.
      if (FirstTokenIs("334")) {
        SendLine(EncodeBase64(settings_.user) + "\r\n");
        state_ = State::AwaitPasswordPrompt;
      } else if (FirstTokenIs("502")) {
        // AUTH is not offered: the message goes without it.
        SendMailFrom();
      } else if (IsFailureReply()) {
        GiveUp("SMTP Authentication Error:" + ReplyText());
      }
      return;
    case State::AwaitPasswordPrompt:
      if (FirstTokenIs("334")) {
        SendLine(EncodeBase64(settings_.password) + "\r\n");
        state_ = State::AwaitAuthResult;
      } else if (IsFailureReply()) {
        GiveUp("SMTP Authentication Error:" + ReplyText());
      }
      return;
    case State::AwaitAuthResult:
      // Any final reply other than 235 fails the login, unlike the earlier states, which wait
      // after an unexpected code.
      if (FirstTokenIs("235")) {
        SendMailFrom();
      } else {
        GiveUp("SMTP Authentication Error:" + ReplyText());
      }
      return;
    case State::AwaitMail:
      if (FirstTokenIs("250")) {
        SendLine("RCPT TO: <" + CommandSafe(outgoing_->recipient) + ">\r\n");
        state_ = State::AwaitRcpt;
      } else {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    case State::AwaitRcpt:
      if (FirstTokenIs("250")) {
        SendLine("DATA\r\n");
        state_ = State::AwaitData;
      } else {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    case State::AwaitData:
      // Only "354" opens the data: after a refusal the message's lines would
      // be read as commands.
      if (FirstTokenIs("354")) {
        SendData();
      } else {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    case State::AwaitAcceptance:
      // succeeded_ is set before QUIT, so the result does not depend on the reply to QUIT. In
      // restore mode the quarantine entry of the copy's path is updated here.
      if (FirstTokenIs("250")) {
        succeeded_ = true;
        if (IsRestoreMode(mode_) && ctx_.quarantine != nullptr)
          ctx_.quarantine->UpdateQuarantineEntry(outgoing_->quarantinePath, false, "");
        Quit();
      } else if (IsFailureReply()) {
        GiveUp("Sending Message Error:" + ReplyText());
      }
      return;
    // Any final reply to QUIT ends the session.
    case State::Quitting:
      End();
      return;
  }
}

void SmtpSession::SendMailFrom() {
  // The reverse path is the message's recipient, with CR and LF removed.
  SendLine("MAIL FROM:<" + CommandSafe(outgoing_->recipient) + ">\r\n");
  state_ = State::AwaitMail;
}

// In restore mode kRestoredLine goes out as its own line ahead of the text, inside the data. The
// block ends with its own terminating ".\r\n".
void SmtpSession::SendData() {
  ctx_.status.SetStatusLine("Sending...");
  // Whatever the caller hands over goes out with CR LF line ends and
  // dot-stuffed: a "." line inside the text must not end the data early.
  if (IsRestoreMode(mode_)) SendLine(std::string(kRestoredLine) + "\r\n");
  SendLine(SmtpDataBlock(outgoing_->text));
  state_ = State::AwaitAcceptance;
}

// The report carries error code 0. The session then ends when the QUIT reply arrives or the
// connection closes.
void SmtpSession::GiveUp(const std::string& report) {
  ctx_.errors.ReportError(report, 0);
  Quit();
}

void SmtpSession::Quit() {
  SendLine("QUIT\r\n");
  state_ = State::Quitting;
}

// Marks the session finished before disconnecting, so OnClose, if it follows, sees Done and
// reports nothing.
void SmtpSession::End() {
  ctx_.status.SetStatusLine("");
  runState_ = kFinished;
  state_ = State::Done;
  Disconnect();
}

}  // namespace sorvane::mail
