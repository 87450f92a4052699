/*
 * Runs one POP3 job over a line socket: each receive event assembles lines and hands them to
 * ProcessLine under the store lock, which routes a line to the reply of the oldest pipelined
 * command in flight or, with none in flight, to a handler chosen by state_. Login goes through the
 * greeting, an optional STLS and TLS handshake, USER, PASS, and CAPA for the check and delete
 * jobs, then STAT and LIST. Each handler sends the next command and moves state_ on, while reading
 * and changing the store's records and the shared worker state. A session ends through Finish
 * (QUIT, after draining replies in flight), through EndWithError or AbortSession (connection
 * dropped), and through Close, which after a complete check withdraws the records the server no
 * longer lists.
 */
#include "mail/Pop3Session.h"

#include <algorithm>
#include <limits>

#include "common/SocketError.h"
#include "common/TextUtil.h"
#include "mail/Webmail.h"

namespace sorvane::mail {

using common::Format;
using common::socket_error::kConnectionAborted;
using common::socket_error::kTimedOut;
using model::MailMessage;

Pop3Session::Pop3Session(std::unique_ptr<common::Transport> transport, Pop3Context context, Pop3Login login,
                         std::string command, std::string retrieveUid)
    : LineSocket(std::move(transport), Delimiters::Space),
      ctx_(context),
      login_(std::move(login)),
      command_(std::move(command)),
      retrieveUid_(std::move(retrieveUid)) {
  // A single-message retrieval knows its wanted unique id from the start, before any UIDL reply
  // could set it.
  if (command_ == pop3_command::kRetrieveMessage) currentUid_ = retrieveUid_;
}

// Any quarantine copy still open is abandoned here too, as on every error path, when the session
// is destroyed mid-fetch.
Pop3Session::~Pop3Session() { DropCopy(); }

bool Pop3Session::Start(const std::string& host, int port, common::TlsMode tls) {
  // Kept so that the greeting's +OK knows whether to send STLS before USER.
  tls_ = tls;
  // STLS is our own step after the greeting; the transport connects plain.
  return Connect(host, port, tls == common::TlsMode::StartTls ? common::TlsMode::Plain : tls);
}

void Pop3Session::AccountStatus(const std::string& text, model::AccountState state) {
  ctx_.status.ShowAccountStatus(login_.accountName, text, state);
}

// Only a bare "." with LF or CRLF ends a multi-line reply; a dot-stuffed data line such as
// "..x\r\n" does not match.
bool Pop3Session::IsDotLine(const std::string& line) { return line == ".\n" || line == ".\r\n"; }

std::optional<std::int64_t> Pop3Session::ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Saturates instead of wrapping: once value * 10 + digit would pass INT64_MAX the value sticks
    // at the maximum, so a 30-digit count becomes huge and fails the callers' kMaxMessages check
    // rather than turning into a small number.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return value;
}

int Pop3Session::MessageNumber(std::string_view text) {
  std::optional<std::int64_t> number = ParseNumber(text);
  // "0", "-3", "abc" and "100001" all give 0, which callers take as no valid message number.
  return number && *number <= kMaxMessages ? static_cast<int>(*number) : 0;
}

bool Pop3Session::IsErrorReply() const { return common::StartsWithNoCase(currentLine_, "-ERR"); }

std::string_view Pop3Session::MessageLine() const {
  std::string_view line = currentLine_;
  // Undoes dot-stuffing: "..abc" becomes ".abc", while the terminator line is left whole so it can
  // still be recognised.
  if (line.starts_with('.') && !IsDotLine(currentLine_)) line.remove_prefix(1);
  return line;
}

std::int64_t Pop3Session::ListedSize(int number) const {
  // Before any LIST, or for a number outside the listing, the size is 0, so callers need no bounds
  // check.
  if (!haveSizes_ || number < 1 || number > static_cast<int>(sizes_.size())) return 0;
  return sizes_[number - 1];
}

bool Pop3Session::IsWebmailUser() const {
  size_t at = common::ToLower(ctx_.worker.userName).find(kWebmailDomain);
  // The name is lowercased so case does not matter; a match must have at least one character
  // before it, so a name that starts with the domain does not count.
  return at != std::string::npos && at > 0;
}

// ---------------------------------------------------------------------------
// Socket events

void Pop3Session::OnConnect(int errorCode) {
  auto lock = ctx_.store.Lock();
  // Per-connection counters start from zero so nothing carries over from an earlier connection.
  lastListed_ = 0;
  uidlSent_ = 0;
  errorShown_ = false;
  if (errorCode != 0) {
    // Setting errorShown_ keeps Close from replacing the error with "Completed".
    errorShown_ = true;
    ctx_.errors.ReportError("Acct:" + login_.accountName + "\r\nPop Socket Error", errorCode, transport_->ErrorText());
    Close();
    isActive_ = false;
    ctx_.worker.currentIndex = 0;
    AccountStatus("Error Connecting", model::AccountState::Failed);
    ctx_.status.SetListChanged();
    ctx_.worker.idle = 1;
    return;
  }
  ctx_.worker.idle = 0;
  isActive_ = true;
  // A shutdown job skips login: its greeting +OK is answered with the ShutDown word in
  // HandleLoginReply.
  state_ = command_ == pop3_command::kShutDown ? State::ShutDown : State::Greeting;
  if (state_ != State::ShutDown) AccountStatus("Connected");
}

void Pop3Session::OnReceive(int /*errorCode*/) {
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  // A receive event that arrives while lines are still being handled returns at once instead of
  // reading into the same buffer.
  if (inReceive_) return;
  inReceive_ = true;
  int count = transport_->Receive(receiveBuffer_.data(), kReadSize);
  if (count < 0) {
    int error = transport_->LastError();
    if (error == kConnectionAborted) {
      // An aborted connection ends through Close under the lock, with its usual status and
      // withdrawal logic.
      auto lock = ctx_.store.Lock();
      Close();
    } else if (error != common::socket_error::kWouldBlock) {
      // Would-block only means the event came early; anything else is real.
      ctx_.errors.ReportError("POP Socket Error", error, transport_->ErrorText());
    }
  } else {
    int position = 0;
    // AssembleLine advances position through the bytes read and yields each complete line in
    // currentLine_; the loop also stops as soon as a handler ends the session.
    while (AssembleLine(receiveBuffer_.data(), count, position) && isActive_ && HandleValid()) {
      auto lock = ctx_.store.Lock();
      ProcessLine();
      // What came in plain text after the reply to STLS is not the server's
      // word: it is dropped, never read as the first lines of the TLS session.
      if (state_ == State::Securing) {
        DiscardPartialLine();
        break;
      }
    }
    // A read that ends with a complete "." line finishes a message whose dot
    // was taken as data (the server says nothing more until our next command).
    if (state_ == State::HeadersReceiving && dotDeferred_ && position == count && partialLine_.empty() &&
        currentLine_ == ".\r\n" && isActive_ && HandleValid()) {
      // The same "." is handled again as ".\n", still a dot line, and only when the read ended
      // exactly on it with no partial line pending.
      SetCurrentLine(".\n");
      auto lock = ctx_.store.Lock();
      ProcessLine();
    }
  }
  inReceive_ = false;
  // Read, write and close events are selected again after every receive.
  if (HandleValid()) transport_->SelectEvents(common::kEventRead | common::kEventWrite | common::kEventClose);
}

void Pop3Session::OnClose(int errorCode) {
  auto lock = ctx_.store.Lock();
  ctx_.worker.currentIndex = 0;
  // A session already ended (failed connect, Close) has nothing more to report.
  if (!isActive_) return;
  if (state_ == State::QuitSent) {
    // The server hung up instead of answering QUIT: the session is over anyway.
    Close();
    return;
  }
  // The connection ended under a running session.
  if (errorCode == kTimedOut) {
    // The transport's own text is preferred as the reason and is also passed on as the detail.
    EndWithError(transport_->ErrorText().empty() ? "No reply from the server" : transport_->ErrorText(), errorCode,
                 transport_->ErrorText());
  } else {
    EndWithError("Connection closed by the server", errorCode, transport_->ErrorText());
  }
}

void Pop3Session::OnSecured(int errorCode) {
  auto lock = ctx_.store.Lock();
  // A TLS event outside the handshake is ignored.
  if (state_ != State::Securing) return;
  if (errorCode != 0) {
    std::string reason = transport_->ErrorText().empty() ? "TLS negotiation failed" : transport_->ErrorText();
    EndWithError(reason, errorCode, transport_->ErrorText());
    return;
  }
  // Bytes buffered before the handshake finished are dropped, so USER starts the secured session
  // on a clean line.
  DiscardPartialLine();
  SendUser();
}

void Pop3Session::DropCopy() {
  // Quarantine is optional: with none configured there is nothing to abandon.
  if (quarantineOpen_ && ctx_.quarantine) ctx_.quarantine->Abandon();
  quarantineOpen_ = false;
}

void Pop3Session::ShowFault(const std::string& reason) {
  errorShown_ = true;
  AccountStatus("Error: " + reason, model::AccountState::Failed);
  ctx_.errors.ReportError(login_.accountName + " Error: " + reason, 0);
}

void Pop3Session::AbortSession(const std::string& reason) {
  // Unlike Finish, no QUIT is sent and commands in flight are forgotten rather than drained;
  // QuitSent makes a later close event end quietly through Close.
  DropCopy();
  inFlight_.clear();
  ShowFault(reason);
  ctx_.worker.currentIndex = 0;
  ctx_.status.SetListChanged();
  state_ = State::QuitSent;
  Disconnect();
  ctx_.worker.idle = 1;
}

bool Pop3Session::CountMessageBytes(std::size_t length, int number) {
  bytesReceived_ += static_cast<std::int64_t>(length);
  // With a 128 MiB cap, a running total of exactly 134217728 bytes still passes; the line that
  // takes it one byte past aborts the session.
  if (bytesReceived_ <= kMessageCap) return true;
  AbortSession(Format("Message %d is larger than %lld bytes", number, static_cast<long long>(kMessageCap)));
  return false;
}

void Pop3Session::EndWithError(const std::string& reason, int code, const std::string& detail) {
  // The same teardown as AbortSession, but the transport's error code and detail go to the error
  // reporter as a socket error.
  DropCopy();
  inFlight_.clear();
  errorShown_ = true;
  ctx_.worker.currentIndex = 0;
  AccountStatus("Error: " + reason, model::AccountState::Failed);
  ctx_.errors.ReportError("Acct:" + login_.accountName + "\r\nPop Socket Error: " + reason, code, detail);
  ctx_.status.SetListChanged();
  state_ = State::QuitSent;
  Disconnect();
  ctx_.worker.idle = 1;
}

// ---------------------------------------------------------------------------
// Lines

void Pop3Session::ProcessLine() {
  // Every line is counted, so a "." kept as data can later be told apart by its line number.
  ++linesReceived_;
  if (inFlight_.empty()) {
    HandleLineInState();
  } else {
    HandleReplyInFlight();
  }
  // After every line a pipelining session may send more commands, as replies free room in the
  // window.
  if (pipelining_) ContinuePipeline();
}

void Pop3Session::HandleLineInState() {
  switch (state_) {
    case State::Connecting:
    case State::Securing:
    // Pipelining: with nothing in flight the server has nothing to say.
    case State::Scanning:
    case State::Deleting:
    case State::Draining:
      return;
    case State::CapaSent:
      // A +OK opens the capability list; an -ERR means no capabilities, so the job starts at once
      // without pipelining.
      if (FirstTokenIs("+OK")) {
        state_ = State::CapaReceiving;
      } else if (IsErrorReply()) {
        LoggedIn();
      }
      return;
    case State::CapaReceiving:
      HandleCapabilityLine();
      return;
    case State::UidlListReceiving:
      HandleUidlListLine();
      return;
    case State::ListReceiving:
      HandleListLine();
      return;
    case State::UidlSent:
      // The delete job and the other jobs read a UIDL reply with different handlers.
      if (command_ == pop3_command::kDeleteMail) {
        HandleDeleteUidlReply();
      } else {
        HandleUidlReply();
      }
      return;
    case State::UidlCheckSent:
      HandleUidlCheckReply();
      return;
    case State::HeadersReceiving:
      HandleHeaderLine();
      return;
    case State::MessageReceiving:
      HandleWholeMessageLine();
      return;
    case State::QuarantineReceiving:
      HandleQuarantineLine();
      return;
    case State::DeleSent:
      // Only a +OK moves the deletion on.
      if (FirstTokenIs("+OK")) {
        ctx_.status.SetStatusLine("");
        ctx_.status.SetListChanged();
        Deleted();
      }
      return;
    default:
      // Here come the status lines of Greeting, ShutDown, StlsSent, UserSent, PassSent, StatSent,
      // DeleteStatSent, ListSent and QuitSent, split by +OK or -ERR.
      if (FirstTokenIs("+OK")) {
        HandleLoginReply();
      } else if (IsErrorReply()) {
        HandleLoginError();
      }
      return;
  }
}

void Pop3Session::SendUser() {
  resyncDone_ = false;
  SendLine(Format("USER %s\r\n", login_.userName.c_str()));
  AccountStatus("Authenticating");
  state_ = State::UserSent;
}

void Pop3Session::HandleLoginReply() {
  switch (state_) {
    case State::ShutDown:
      // The ShutDown word is sent and the session closes without waiting for an answer.
      SendLine("ShutDown\r\n");
      state_ = State::QuitSent;
      Close();
      return;
    case State::Greeting:
      if (tls_ == common::TlsMode::StartTls) {
        SendLine("STLS\r\n");
        state_ = State::StlsSent;
        return;
      }
      SendUser();
      return;
    case State::StlsSent:
      state_ = State::Securing;
      // Anything already buffered after the +OK to STLS is dropped before the handshake starts.
      DiscardPartialLine();
      transport_->StartTls();
      return;
    case State::UserSent:
      SendLine(Format("PASS %s\r\n", login_.password.c_str()));
      state_ = State::PassSent;
      return;
    case State::PassSent:
      // The jobs that go over the whole mailbox ask whether they may pipeline.
      if (command_ == pop3_command::kCheckMail || command_ == pop3_command::kDeleteMail) {
        SendLine("CAPA\r\n");
        state_ = State::CapaSent;
        return;
      }
      // The other jobs skip CAPA, so they never pipeline.
      LoggedIn();
      return;
    case State::StatSent: {
      ctx_.worker.currentIndex = 0;
      std::optional<int> count = StatCount();
      // StatCount has already shown the fault and finished the session.
      if (!count) return;
      if (*count == 0) {
        // An empty mailbox counts as a complete scan: with serverCount 0, Close withdraws every
        // record of this account not already withdrawn.
        if (command_ == pop3_command::kCheckMail) scanComplete_ = true;
        Finish();
        return;
      }
      SendList(*count);
      AccountStatus("Getting List");
      return;
    }
    case State::DeleteStatSent: {
      std::optional<int> count = StatCount();
      if (!count) return;
      // Without pipelining, the deletion walks the tagged messages one command at a time, taking
      // the STAT count as the highest number.
      if (!pipelining_) {
        lastListed_ = *count;
        NextTaggedMessage();
        return;
      }
      // The resync comes first, from one LIST and one UIDL: every DELE then
      // names a message whose number and unique id the server has just given.
      const auto& chain = ctx_.store.messages();
      if (*count == 0 ||
          std::none_of(chain.begin(), chain.end(), [&](const MailMessage& m) { return IsTaggedHere(m); })) {
        Finish();
        return;
      }
      SendList(*count);
      return;
    }
    case State::ListSent:
      state_ = State::ListReceiving;
      return;
    case State::QuitSent:
      ctx_.worker.currentIndex = 0;
      Close();
      return;
    default:
      return;
  }
}

void Pop3Session::SendList(int count) {
  messageCount_ = count;
  ctx_.worker.serverCount = messageCount_;
  // The sizes are zero-filled with five entries to spare, e.g. a count of 3 gives 8 entries, so a
  // new LIST never sees old sizes.
  sizes_.assign(static_cast<size_t>(messageCount_) + 5, 0);
  haveSizes_ = true;
  if (pipelining_) {
    listedUids_.assign(static_cast<size_t>(messageCount_), std::string());
    // Both commands go in one write; the UIDL list is read right after LIST's terminator.
    SendLine("LIST\r\nUIDL\r\n");
  } else {
    SendLine("LIST\r\n");
  }
  state_ = State::ListSent;
}

void Pop3Session::LoggedIn() {
  if (command_ == pop3_command::kCheckMail) {
    ctx_.worker.serverCount = 0;
    // Every record of this account starts as unseen, so after a complete scan Close withdraws
    // those still unmarked.
    for (MailMessage& message : ctx_.store.messages())
      if (message.account == login_.accountName) message.seenOnServer = 0;
  }
  SendLine("STAT\r\n");
  if (command_ == pop3_command::kDeleteMail) {
    AccountStatus("Deleting");
    state_ = State::DeleteStatSent;
  } else {
    state_ = State::StatSent;
  }
}

void Pop3Session::HandleCapabilityLine() {
  if (IsDotLine(currentLine_)) {
    LoggedIn();
    return;
  }
  // The 1001st line of the capability list aborts the session.
  if (++capabilityLines_ > kMaxCapabilityLines) {
    AbortSession(Format("The server's capability list is longer than %d lines", kMaxCapabilityLines));
    return;
  }
  if (FirstTokenIs("PIPELINING")) pipelining_ = true;
}

std::optional<int> Pop3Session::StatCount() {
  // The count is the first token after "+OK": "+OK 3 1200" gives 3.
  std::optional<std::int64_t> count = ParseNumber(token(1));
  if (count && *count <= kMaxMessages) return static_cast<int>(*count);
  // A count is never taken on trust: it would size the list of messages.
  ShowFault(count ? Format("The mailbox holds more than %d messages", kMaxMessages)
                  : "The server's reply to STAT holds no message count");
  Finish();
  return std::nullopt;
}

void Pop3Session::HandleLoginError() {
  ctx_.worker.currentIndex = 0;
  // Drops "-ERR " (five characters) to keep the server's reason; a bare "-ERR" gives an empty
  // reason.
  std::string text = common::Trimmed(currentLine_.size() > 5 ? currentLine_.substr(5) : std::string());
  SendLine("QUIT\r\n");
  state_ = State::QuitSent;
  errorShown_ = true;
  AccountStatus("Error: " + text, model::AccountState::Failed);
  ctx_.errors.ReportError(login_.accountName + " Error: " + text, 0);
  Close();
}

void Pop3Session::HandleListLine() {
  // LIST's own status line carries no entry.
  if (FirstTokenIs("+OK")) return;
  if (token(0) == ".") {
    if (command_ == pop3_command::kCheckMail) {
      ctx_.status.MessagesListed(lastListed_);
    } else if (command_ == pop3_command::kRetrieveMessage && currentMessage_ == nullptr) {
      currentMessage_ = ctx_.store.FindAccountMessage(retrieveUid_, login_.accountName);
    }
    // A retrieval whose message number is below the last listed one first asks UIDL for that
    // number and waits in UidlCheckSent.
    if (command_ == pop3_command::kRetrieveMessage && currentMessage_ != nullptr &&
        currentMessage_->serverNumber < lastListed_) {
      SendLine(Format("UIDL %d\r\n", currentMessage_->serverNumber));
      state_ = State::UidlCheckSent;
      AccountStatus(Format("Checking %d of %d", currentMessage_->serverNumber, messageCount_));
      return;
    }
    if (pipelining_) {
      // The unique ids of the whole mailbox come next (UIDL went with LIST).
      listingOpen_ = false;
      state_ = State::UidlListReceiving;
      return;
    }
    // Without pipelining, NextIndex goes on one message at a time.
    NextIndex();
    return;
  }
  // Lines for numbers beyond the STAT count are not this mailbox's.
  const int number = MessageNumber(token(0));
  if (number < 1 || number > messageCount_) return;
  std::int64_t size = ParseNumber(token(1)).value_or(0);
  // A webmail user's listed size is reduced by a fixed surplus, but never below zero.
  if (IsWebmailUser()) size = std::max<std::int64_t>(0, size - kWebmailSizeSurplus);
  // The number was checked against messageCount_, which is below sizes_.size().
  sizes_[number - 1] = size;
  // lastListed_ ends as the number of the last valid entry.
  lastListed_ = number;
}

// ---------------------------------------------------------------------------
// The end

void Pop3Session::Finish() {
  if (!inFlight_.empty()) {
    // Replies still on their way are read first: a DELE the server confirms
    // withdraws its record; nothing else of them is taken.
    for (InFlight& command : inFlight_)
      if (command.kind != InFlight::Kind::Dele) command.kind = InFlight::Kind::Discard;
    DropCopy();
    copiesToSync_.clear();
    // Draining only reads the remaining replies; QUIT is sent once the queue is empty.
    state_ = State::Draining;
    return;
  }
  DropCopy();
  copiesToSync_.clear();
  // The server's +OK to QUIT reaches the QuitSent case, which calls Close.
  SendLine("QUIT\r\n");
  state_ = State::QuitSent;
  ctx_.status.SetListChanged();
  ctx_.worker.idle = 1;
}

void Pop3Session::Close() {
  // With no account set, the worker falls back to the store's first account.
  if (!ctx_.worker.account && !ctx_.store.accounts.empty()) ctx_.worker.account = ctx_.store.accounts.front();
  if (ctx_.worker.serverCount < 0) ctx_.worker.serverCount = 0;
  const int serverCount = ctx_.worker.serverCount;
  if (command_ == pop3_command::kCheckMail && scanComplete_ && ctx_.worker.account) {
    const std::string& name = ctx_.worker.account->name;
    int held = 0;
    for (const MailMessage& message : ctx_.store.messages())
      if (message.account == name) ++held;
    // With 10 records held and 8 on the server, every record not seen and not yet withdrawn is
    // withdrawn, one recordCounter step each; with no more records than the server count, none are
    // withdrawn.
    if (held > serverCount) {
      for (MailMessage& message : ctx_.store.messages()) {
        if (message.account != name || message.seenOnServer || message.withdrawn) continue;
        ctx_.status.SetListChanged();
        --ctx_.store.recordCounter;
        message.withdrawn = 1;
      }
    }
  }
  // A shown error keeps its text instead of "Completed".
  if (!errorShown_) AccountStatus(Format("Completed (%d Msg)", serverCount), model::AccountState::Completed);
  Disconnect();
  ctx_.worker.idle = 1;
}

}  // namespace sorvane::mail
