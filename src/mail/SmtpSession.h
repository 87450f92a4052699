#pragma once

#include <memory>
#include <string>

#include "common/ErrorReporter.h"
#include "common/LineSocket.h"
#include "mail/OutgoingMessage.h"
#include "mail/QuarantineStore.h"
#include "mail/SmtpSettings.h"
#include "model/StatusSink.h"

namespace sorvane::mail {

// What a session talks to besides its socket. All references outlive it.
struct SmtpContext {
  model::StatusSink& status;
  common::ErrorReporter& errors;
  // Where a restored message's index entry is marked; null: not marked.
  QuarantineStore* quarantine = nullptr;
};

// The SMTP client: one connection sends one message to one recipient, then
// quits. Tokens split at blanks and hyphens, so the first token of every line
// of a multi-line reply is its code.
//
// How the dialogue runs: each reply line goes to the handler of the current
// state, which sends the next command and moves on, or gives up (a report,
// then QUIT). A reply is read whole: its continuation lines ("250-...") are
// skipped, except in the EHLO reply before AUTH LOGIN, whose first "250"
// line is enough. Plain servers get HELO (EHLO with Authenticate); TLS
// servers always get EHLO, and for STARTTLS EHLO again once TLS is up.
// Whatever text the caller hands over is sent as SmtpDataBlock makes it:
// CR LF line ends, dot-stuffed, ended by one ".".
class SmtpSession : public common::LineSocket {
 public:
  enum class State {
    Connecting,
    AwaitGreeting,
    AwaitHelo,
    AwaitEhloBeforeTls,  // EHLO sent in plain text, STARTTLS follows
    AwaitStartTls,
    Securing,  // TLS handshake after STARTTLS
    AwaitEhlo,
    AwaitUserPrompt,
    AwaitPasswordPrompt,
    AwaitAuthResult,
    AwaitMail,
    AwaitRcpt,
    AwaitData,
    AwaitAcceptance,
    Quitting,
    Done,
  };

  // runState values.
  static constexpr int kCreated = 0;
  static constexpr int kWorking = 1;
  static constexpr int kFinished = 2;

  static constexpr const char* kRestoredLine = "Restored: by Sorvane";

  SmtpSession(std::unique_ptr<common::Transport> transport, SmtpContext context, SmtpSettings settings);
  ~SmtpSession() override;

  // The message to send; it must outlive the session.
  void SetMessage(const OutgoingMessage* message) { outgoing_ = message; }
  // Empty or "Restore" for a restore; "Forward" or "Redirect".
  void SetMode(std::string mode) { mode_ = std::move(mode); }
  // Starts connecting; false when the attempt failed at once (the error is
  // in transport().LastError()).
  bool Start(const std::string& host, int port, common::TlsMode tls);

  void OnConnect(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnSecured(int errorCode) override;
  void ProcessLine() override;

  // 0 created, 1 connected and working, 2 finished (success or failure).
  int runState() const { return runState_; }
  // The server accepted the message data.
  bool succeeded() const { return succeeded_; }
  State state() const { return state_; }

 private:
  bool IsContinuation() const;
  bool IsFailureReply() const;
  std::string ReplyText() const;
  void SendMailFrom();
  void SendData();
  void GiveUp(const std::string& report);
  void Quit();
  // The end: status text cleared, runState 2, connection closed.
  void End();

  SmtpContext ctx_;
  SmtpSettings settings_;
  common::TlsMode tls_ = common::TlsMode::Plain;
  std::string mode_;
  const OutgoingMessage* outgoing_ = nullptr;
  State state_ = State::Connecting;
  int runState_ = kCreated;
  bool succeeded_ = false;
};

}  // namespace sorvane::mail
