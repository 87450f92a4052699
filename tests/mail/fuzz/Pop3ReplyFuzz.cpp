// libFuzzer target: POP3 sessions on the scripted transport, driven by fuzz
// input as the server's bytes (cut into reads of a chosen size): a "Check
// Mail", then a "Delete Mail" of every record it left, with quarantine copies.
// Whatever the server says, the records stay within their caps, a record
// marked complete holds exactly its listed size, the password never goes out
// before TLS when STLS was asked for, and DELE n goes out only after the copy
// of message n was completed (and, for copies completed unsynced by a
// pipelining session, synced) and is not shorter than its listed size.
//
// Input: a read size byte (0: everything in one read), a flags byte, then the
// server's bytes for the check, "\n=DELETE=\n", the server's bytes for the
// deletion.
//   flags bit 0: STLS after the greeting
//         bit 1: the TLS handshake fails
//         bit 2: the copy cannot be made (Begin fails)
//         bit 3: a record known before the check holds its whole text
//         bit 4: syncing the copies completed unsynced fails

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/SocketError.h"
#include "mail/Pop3Session.h"
#include "support/FuzzCheck.h"
#include "support/RecordingSinks.h"
#include "support/ScriptedTransport.h"

namespace {

using namespace sorvane;
using mail::Pop3Session;
using model::MailMessage;

constexpr std::string_view kPhaseMark = "\n=DELETE=\n";
constexpr const char* kAccount = "Home";
constexpr const char* kKnownText = "Subject: known\r\n\r\nbody\r\n";

// Keeps the copies a session makes and which message numbers they were for.
class CopyLog : public mail::QuarantineStep {
 public:
  bool Wants(const MailMessage& message) const override { return !message.quarantined; }
  bool Begin(const MailMessage&) override {
    copy_.clear();
    open_ = beginSucceeds;
    return beginSucceeds;
  }
  void Write(std::string_view bytes) override {
    FUZZ_CHECK(open_);
    copy_.append(bytes);
  }
  bool Finish(const MailMessage& message) override {
    FUZZ_CHECK(open_);
    open_ = false;
    // The copy is never shorter than the message as listed.
    FUZZ_CHECK(message.size <= 0 || static_cast<std::int64_t>(copy_.size()) >= message.size);
    ++completed_[message.serverNumber];
    return true;
  }
  bool FinishUnsynced(const MailMessage& message) override {
    FUZZ_CHECK(open_);
    open_ = false;
    FUZZ_CHECK(message.size <= 0 || static_cast<std::int64_t>(copy_.size()) >= message.size);
    ++unsynced_[message.serverNumber];
    return true;
  }
  bool SyncFinished() override {
    if (syncSucceeds)
      for (const auto& [number, count] : unsynced_) completed_[number] += count;
    unsynced_.clear();
    return syncSucceeds;
  }
  void Abandon() override { open_ = false; }

  // A DELE for `number` goes out: a completed copy must stand behind it.
  void Deleting(int number) {
    auto found = completed_.find(number);
    FUZZ_CHECK(found != completed_.end() && found->second > 0);
    --found->second;
  }

  bool beginSucceeds = true;
  bool syncSucceeds = true;

 private:
  std::string copy_;
  bool open_ = false;
  std::map<int, int> completed_;
  std::map<int, int> unsynced_;
};

struct Run {
  size_t readSize = 0;
  bool stls = false;
  bool tlsFails = false;
};

// One session for `command` over `server`, the bytes given to the client in
// pieces of run.readSize.
void RunSession(model::ListStore& store, mail::WorkerState& worker, CopyLog& copies, const Run& run,
                const std::string& command, std::string_view server) {
  test::RecordingStatus status;
  test::RecordingErrors errors;
  auto scripted = std::make_unique<test::ScriptedTransport>();
  test::ScriptedTransport* transport = scripted.get();
  bool secured = false;
  transport->onClientLine = [&](const std::string& line) {
    if (run.stls && (line.starts_with("USER ") || line.starts_with("PASS "))) FUZZ_CHECK(secured);
    if (line.starts_with("DELE ")) copies.Deleting(std::atoi(line.c_str() + 5));
  };
  mail::Pop3Session session(std::move(scripted), mail::Pop3Context{store, worker, status, errors, &copies},
                            mail::Pop3Login{kAccount, "user", "pw", "pop.example.com"}, command);
  FUZZ_CHECK(session.Start("pop.example.com", 110, run.stls ? common::TlsMode::StartTls : common::TlsMode::Plain));
  transport->CompleteConnect(0);
  const size_t piece = run.readSize == 0 ? server.size() : run.readSize;
  for (size_t at = 0; at < server.size() && !transport->closed; at += piece) {
    transport->ServerSends(server.substr(at, piece));
    if (transport->tlsStarted && !secured && !transport->closed) {
      secured = !run.tlsFails;
      transport->CompleteTls(run.tlsFails ? common::socket_error::kTlsFailure : 0);
    }
  }
  if (!transport->closed) transport->PeerCloses(0);
}

// What every record must be after a session, whatever the server sent.
void CheckRecords(model::ListStore& store) {
  for (const MailMessage& record : store.messages()) {
    FUZZ_CHECK(record.size >= 0);
    FUZZ_CHECK(record.rawText.size() < static_cast<size_t>(Pop3Session::kRawTextCap) || record.uid == "known");
    FUZZ_CHECK(static_cast<std::int64_t>(record.headerText.size() + record.bodyText.size()) <=
               Pop3Session::kHeaderTextCap);
    // Complete means the whole listed message, byte for byte (a withdrawn
    // duplicate is never deleted, so it does not count).
    if (record.textComplete && !record.withdrawn)
      FUZZ_CHECK(static_cast<std::int64_t>(record.rawText.size()) == record.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Run run;
  run.readSize = data[0];
  run.stls = (data[1] & 1) != 0;
  run.tlsFails = (data[1] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t mark = rest.find(kPhaseMark);
  const std::string_view check = rest.substr(0, mark);
  const std::string_view remove =
      mark == std::string_view::npos ? std::string_view() : rest.substr(mark + kPhaseMark.size());

  model::ListStore store;
  mail::WorkerState worker;
  worker.account = model::MailAccount{"me@example.com", kAccount, "user", "pop.example.com", "pw"};
  worker.userName = "user";
  CopyLog copies;
  copies.beginSucceeds = (data[1] & 4) == 0;
  copies.syncSucceeds = (data[1] & 16) == 0;
  {
    auto lock = store.Lock();
    MailMessage* known = store.FindOrAddMessage("known", kAccount);
    known->serverNumber = 1;
    known->hasHeaders = 1;
    if ((data[1] & 8) != 0) {
      known->rawText = kKnownText;
      known->size = static_cast<std::int64_t>(known->rawText.size());
      known->textComplete = 1;
    }
  }

  RunSession(store, worker, copies, run, mail::pop3_command::kCheckMail, check);
  {
    auto lock = store.Lock();
    CheckRecords(store);
    for (MailMessage& record : store.messages())
      if (record.account == kAccount && !record.withdrawn) record.deleteTag = 1;
  }
  worker.idle = 0;
  RunSession(store, worker, copies, run, mail::pop3_command::kDeleteMail, remove);
  auto lock = store.Lock();
  CheckRecords(store);
  return 0;
}
