#pragma once

// The scripted POP3 server of the session tests: a session on the scripted
// transport, the store and recorders it works with, and helpers for the
// server's replies.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/Pop3Session.h"
#include "support/RecordingSinks.h"
#include "support/ScriptedTransport.h"

namespace sorvane::mail::pop3_test {

using model::MailMessage;
using State = Pop3Session::State;

constexpr const char* kLogin =
    "+OK ready\r\n"
    "+OK user\r\n"
    "+OK logged in\r\n";

// A message of the given body lines, with its size as a server lists it.
struct Message {
  std::string text;
  int size() const { return static_cast<int>(text.size()); }
};

inline Message MakeMessage(const std::string& subject, int bodyLines = 2, const std::string& extraBody = "") {
  std::string text = "From: Sender <sender@example.com>\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
                     "@example.com>\r\n\r\n";
  for (int i = 0; i < bodyLines; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += extraBody;
  return Message{text};
}

// Records what the session hands to the quarantine seam.
class FakeQuarantine : public QuarantineStep {
 public:
  bool Wants(const MailMessage& message) const override { return !message.quarantined; }
  bool Begin(const MailMessage& message) override {
    began.push_back(message.uid);
    current.clear();
    return beginSucceeds;
  }
  void Write(std::string_view bytes) override { current.append(bytes); }
  bool Finish(const MailMessage&) override {
    copies.push_back(current);
    return true;
  }
  void Abandon() override { ++abandoned; }

  bool beginSucceeds = true;
  std::vector<std::string> began;
  std::vector<std::string> copies;
  std::string current;
  int abandoned = 0;
};

class Pop3SessionTest : public ::testing::Test {
 protected:
  void SetUp() { worker.account = model::MailAccount{"me@example.com", "Home", "user", "pop.example.com", "pw"}; }

  // Makes a session for the command and connects it.
  void Open(const std::string& command, const std::string& retrieveUid = "",
            common::TlsMode tls = common::TlsMode::Plain) {
    openedCommand = command;
    auto scripted = std::make_unique<test::ScriptedTransport>();
    transport = scripted.get();
    worker.userName = userName;
    session = std::make_unique<Pop3Session>(std::move(scripted), Pop3Context{store, worker, status, errors, quarantine},
                                            Pop3Login{"Home", userName, "pw", "pop.example.com"}, command, retrieveUid);
    ASSERT_TRUE(session->Start("pop.example.com", 110, tls));
    transport->CompleteConnect(0);
  }

  // The server says `server`; the client must answer exactly `client`.
  void Exchange(const std::string& server, const std::string& client) {
    transport->ServerSends(server);
    EXPECT_EQ(transport->TakeWritten(), client) << "after the server said:\n" << server;
  }

  // Logs in. A check or a deletion then asks CAPA, which this server
  // refuses: the dialogue goes on one command at a time.
  void Login(const std::string& user = "user") {
    const std::string login = "USER " + user + "\r\nPASS pw\r\n";
    if (openedCommand == pop3_command::kRetrieveMessage) {
      Exchange(kLogin, login + "STAT\r\n");
      return;
    }
    Exchange(kLogin, login + "CAPA\r\n");
    Exchange("-ERR unknown command\r\n", "STAT\r\n");
  }

  // "Delete Mail" on a mailbox of one message: logged in, and the unique id
  // of message 1 asked for.
  void StartDeletingMessageOne() {
    Open(pop3_command::kDeleteMail);
    Login();
    Exchange(Stat(1), "UIDL 1\r\n");
  }

  // "Check Mail" on a mailbox of one message with the unique id "u", up to
  // the client asking for its headers; `listing` is the server's LIST reply.
  void StartFetchingMessageOne(const std::string& listing) {
    Open(pop3_command::kCheckMail);
    Login(userName);
    Exchange(Stat(1), "LIST\r\n");
    Exchange(listing, "UIDL 1\r\n");
    Exchange("+OK 1 u\r\n", "TOP 1 500\r\n");
  }

  MailMessage& AddKnown(const std::string& uid, int serverNumber, int size, const std::string& account = "Home") {
    auto lock = store.Lock();
    MailMessage* record = store.FindOrAddMessage(uid, account);
    record->serverNumber = serverNumber;
    record->size = size;
    record->hasHeaders = 1;
    record->headerText = "Message-ID: <" + uid + "@example.com>\r\n";
    return *record;
  }

  std::string Listing(const std::vector<Message>& messages) {
    std::string out = "+OK " + std::to_string(messages.size()) + " messages\r\n";
    for (size_t i = 0; i < messages.size(); ++i)
      out += std::to_string(i + 1) + " " + std::to_string(messages[i].size()) + "\r\n";
    return out + ".\r\n";
  }

  static std::string Stat(size_t count) { return "+OK " + std::to_string(count) + " 1000\r\n"; }
  static std::string Top(const Message& m) { return "+OK\r\n" + m.text + ".\r\n"; }

  model::ListStore store;
  WorkerState worker;
  test::RecordingStatus status;
  test::RecordingErrors errors;
  QuarantineStep* quarantine = nullptr;
  std::string userName = "user";
  test::ScriptedTransport* transport = nullptr;
  std::unique_ptr<Pop3Session> session;
  std::string openedCommand;
};

}  // namespace sorvane::mail::pop3_test
