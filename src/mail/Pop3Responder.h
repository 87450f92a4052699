#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::mail {

// The server side of POP3 (RFC 1939) as plain logic: one instance answers one
// client connection over an in-memory mailbox. The caller owns the socket;
// it feeds each client line to Handle() and writes back the reply bytes.
// Used by the demo server and by tests that need a POP3 peer.
//
// Commands: USER, PASS, STAT, LIST [n], UIDL [n], TOP n k, RETR n, DELE n,
// NOOP, RSET, QUIT, CAPA. Multi-line replies are dot-stuffed and end with
// ".\r\n". Sizes are the octet counts of the messages' CR LF text.
class Pop3Responder {
 public:
  struct Message {
    std::string uid;   // 1 to 70 printable characters (0x21-0x7E)
    std::string text;  // CR LF text without the terminating dot
  };

  // A message text without a final line end gets one, so its listed size is
  // the size RETR sends.
  Pop3Responder(std::vector<Message> mailbox, std::string user, std::string password);

  // The greeting sent when a client connects.
  std::string Greeting() const;
  // Reply bytes (CR LF ended) for one client line, given with or without its
  // line end.
  std::string Handle(std::string_view commandLine);
  // QUIT was accepted: the caller closes the connection.
  bool quitRequested() const { return quitRequested_; }
  // The mailbox; after a QUIT in the transaction state the messages marked
  // with DELE are gone (the UPDATE state).
  const std::vector<Message>& mailbox() const { return mailbox_; }

  // Turns every LF that lacks a CR before it into CR LF; bare CRs stay.
  static std::string NormalizeLineEnds(std::string_view text);

 private:
  enum class State { Authorization, Transaction, Ended };

  std::string HandleAuthorization(const std::string& verb, const std::vector<std::string>& args);
  std::string HandleTransaction(const std::string& verb, const std::vector<std::string>& args);
  // The 0-based index of a live message named by a 1-based number argument,
  // or -1 with an error reply in `error`.
  int MessageIndex(const std::string& argument, std::string& error) const;
  std::string ListLine(size_t index) const;
  std::string UidlLine(size_t index) const;
  std::string Top(size_t index, long bodyLines) const;

  std::vector<Message> mailbox_;
  std::vector<bool> deleted_;
  std::string user_;
  std::string password_;
  State state_ = State::Authorization;
  bool userGiven_ = false;    // USER came before this PASS
  bool userMatches_ = false;  // ... and named this mailbox's user
  bool quitRequested_ = false;
};

}  // namespace sorvane::mail
