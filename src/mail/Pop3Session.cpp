#include "mail/Pop3Session.h"

#include <algorithm>

#include "common/SocketError.h"
#include "common/TextUtil.h"
#include "mail/Webmail.h"
#include "parse/MessageIdKey.h"

namespace sorvane::mail {

using common::Format;
using common::socket_error::kConnectionAborted;
using common::socket_error::kTimedOut;
using model::MailMessage;

namespace {
constexpr const char* kProvisionalUid = "!-!";
constexpr long kErrorColour = 255;

bool IsDotLine(const std::string& line) { return line == ".\n" || line == ".\r\n"; }
}  // namespace

Pop3Session::Pop3Session(std::unique_ptr<common::Transport> transport, Pop3Context context, Pop3Login login,
                         std::string command, std::string retrieveUid)
    : LineSocket(std::move(transport), Delimiters::Space),
      ctx_(context),
      login_(std::move(login)),
      command_(std::move(command)),
      retrieveUid_(std::move(retrieveUid)) {
  if (command_ == pop3_command::kRetrieveMessage) currentUid_ = retrieveUid_;
}

Pop3Session::~Pop3Session() {
  if (quarantineOpen_ && ctx_.quarantine) ctx_.quarantine->Abandon();
}

bool Pop3Session::Start(const std::string& host, int port, common::TlsMode tls) {
  tls_ = tls;
  // STLS is our own step after the greeting; the transport connects plain.
  return Connect(host, port, tls == common::TlsMode::StartTls ? common::TlsMode::Plain : tls);
}

void Pop3Session::AccountStatus(const std::string& text, long code) {
  ctx_.status.ShowAccountStatus(login_.accountName, text, code);
}

bool Pop3Session::IsErrorReply() const { return common::StartsWithNoCase(currentLine_, "-ERR"); }

int Pop3Session::ListedSize(int number) const {
  if (!haveSizes_ || number < 1 || number > static_cast<int>(sizes_.size())) return 0;
  return sizes_[number - 1];
}

bool Pop3Session::IsWebmailUser() const {
  size_t at = common::ToLower(ctx_.worker.userName).find(kWebmailDomain);
  return at != std::string::npos && at > 0;
}

// ---------------------------------------------------------------------------
// Socket events

void Pop3Session::OnConnect(int errorCode) {
  auto lock = ctx_.store.Lock();
  lastListed_ = 0;
  uidlSent_ = 0;
  errorShown_ = false;
  if (errorCode != 0) {
    errorShown_ = true;
    ctx_.store.lastErrorText = ctx_.errors.ReportError("Acct:" + login_.accountName + "\r\nPop Socket Error",
                                                       errorCode, transport_->ErrorText());
    Close();
    isActive_ = false;
    ctx_.worker.currentIndex = 0;
    AccountStatus("Error Connecting", kErrorColour);
    ctx_.status.SetListChanged();
    ctx_.worker.idle = 1;
    return;
  }
  ctx_.worker.idle = 0;
  isActive_ = true;
  state_ = command_ == pop3_command::kShutDown ? State::ShutDown : State::Greeting;
  if (state_ != State::ShutDown) AccountStatus("Connected", 0);
}

void Pop3Session::OnReceive(int /*errorCode*/) {
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  if (inReceive_) return;
  inReceive_ = true;
  int count = transport_->Receive(receiveBuffer_.data(), kReadSize);
  if (count < 0) {
    int error = transport_->LastError();
    if (error == kConnectionAborted) {
      auto lock = ctx_.store.Lock();
      Close();
    } else if (error != common::socket_error::kWouldBlock) {
      // Would-block only means the event came early; anything else is real.
      auto lock = ctx_.store.Lock();
      ctx_.store.lastErrorText = ctx_.errors.ReportError("POP Socket Error", error, transport_->ErrorText());
    }
  } else {
    int position = 0;
    while (AssembleLine(receiveBuffer_.data(), count, position) && isActive_ && HandleValid()) {
      auto lock = ctx_.store.Lock();
      ProcessLine();
    }
    // A read that ends with a complete "." line finishes a message whose dot
    // was taken as data (the server says nothing more until our next command).
    if (state_ == State::HeadersReceiving && position == count && partialLine_.empty() &&
        currentLine_ == ".\r\n" && isActive_ && HandleValid()) {
      SetCurrentLine(".\n");
      auto lock = ctx_.store.Lock();
      ProcessLine();
    }
  }
  inReceive_ = false;
  if (HandleValid()) transport_->SelectEvents(common::kEventRead | common::kEventWrite | common::kEventClose);
}

void Pop3Session::OnClose(int errorCode) {
  auto lock = ctx_.store.Lock();
  ctx_.worker.currentIndex = 0;
  if (!isActive_) return;
  if (state_ == State::QuitSent) {
    // The server hung up instead of answering QUIT: the session is over anyway.
    Close();
    return;
  }
  // The connection ended under a running session.
  if (errorCode == kTimedOut) {
    EndWithError(transport_->ErrorText().empty() ? "No reply from the server" : transport_->ErrorText(), errorCode,
                 transport_->ErrorText());
  } else {
    EndWithError("Connection closed by the server", errorCode, transport_->ErrorText());
  }
}

void Pop3Session::OnSecured(int errorCode) {
  auto lock = ctx_.store.Lock();
  if (state_ != State::Securing) return;
  if (errorCode != 0) {
    std::string reason = transport_->ErrorText().empty() ? "TLS negotiation failed" : transport_->ErrorText();
    EndWithError(reason, errorCode, transport_->ErrorText());
    return;
  }
  SendUser();
}

void Pop3Session::EndWithError(const std::string& reason, int code, const std::string& detail) {
  if (quarantineOpen_ && ctx_.quarantine) ctx_.quarantine->Abandon();
  quarantineOpen_ = false;
  errorShown_ = true;
  ctx_.worker.currentIndex = 0;
  AccountStatus("Error: " + reason, kErrorColour);
  ctx_.store.lastErrorText =
      ctx_.errors.ReportError("Acct:" + login_.accountName + "\r\nPop Socket Error: " + reason, code, detail);
  ctx_.status.SetListChanged();
  state_ = State::QuitSent;
  Disconnect();
  ctx_.worker.idle = 1;
}

// ---------------------------------------------------------------------------
// Lines

void Pop3Session::ProcessLine() {
  ++linesReceived_;
  switch (state_) {
    case State::Connecting:
    case State::Securing:
      return;
    case State::ListReceiving:
      HandleListLine();
      return;
    case State::UidlSent:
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
      if (FirstTokenIs("+OK")) {
        ctx_.status.SetStatusLine("");
        ctx_.status.SetListChanged();
        Deleted();
      }
      return;
    default:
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
  AccountStatus("Authenticating", 0);
  state_ = State::UserSent;
}

void Pop3Session::HandleLoginReply() {
  switch (state_) {
    case State::ShutDown:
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
      transport_->StartTls();
      return;
    case State::UserSent:
      SendLine(Format("PASS %s\r\n", login_.password.c_str()));
      state_ = State::PassSent;
      return;
    case State::PassSent:
      if (command_ == pop3_command::kCheckMail) {
        ctx_.worker.serverCount = 0;
        for (MailMessage& message : ctx_.store.messages())
          if (message.account == login_.accountName) message.seenOnServer = 0;
      }
      SendLine("STAT\r\n");
      if (command_ == pop3_command::kDeleteMail) {
        AccountStatus("Deleting", 0);
        state_ = State::DeleteStatSent;
      } else {
        state_ = State::StatSent;
      }
      return;
    case State::StatSent:
      ctx_.worker.currentIndex = 0;
      if (token(1) == "0") {
        if (command_ == pop3_command::kCheckMail) scanComplete_ = true;
        Finish();
        return;
      }
      messageCount_ = std::max(0, static_cast<int>(common::ParseLong(token(1))));
      ctx_.worker.serverCount = messageCount_;
      sizes_.assign(static_cast<size_t>(messageCount_) + 5, 0);
      haveSizes_ = true;
      SendLine("LIST\r\n");
      state_ = State::ListSent;
      AccountStatus("Getting List", 0);
      return;
    case State::DeleteStatSent:
      lastListed_ = static_cast<int>(common::ParseLong(token(1)));
      NextTaggedMessage();
      return;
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

void Pop3Session::HandleLoginError() {
  ctx_.worker.currentIndex = 0;
  std::string text = common::Trimmed(currentLine_.size() > 5 ? currentLine_.substr(5) : std::string());
  SendLine("QUIT\r\n");
  state_ = State::QuitSent;
  errorShown_ = true;
  AccountStatus("Error: " + text, kErrorColour);
  ctx_.store.lastErrorText = ctx_.errors.ReportError(login_.accountName + " Error: " + text, 0);
  Close();
}

void Pop3Session::HandleListLine() {
  if (FirstTokenIs("+OK")) return;
  if (token(0) == ".") {
    if (command_ == pop3_command::kCheckMail) {
      ctx_.store.serversTotal = std::max(0, ctx_.store.serversTotal) + lastListed_;
    } else if (command_ == pop3_command::kRetrieveMessage && currentMessage_ == nullptr) {
      currentMessage_ = ctx_.store.FindMessage(retrieveUid_, "");
    }
    if (command_ == pop3_command::kRetrieveMessage && currentMessage_ != nullptr &&
        currentMessage_->serverNumber < lastListed_) {
      SendLine(Format("UIDL %d\r\n", currentMessage_->serverNumber));
      state_ = State::UidlCheckSent;
      AccountStatus(Format("Checking %d of %d", currentMessage_->serverNumber, messageCount_), 0);
      return;
    }
    NextIndex();
    return;
  }
  if (token(0).empty()) return;
  int number = static_cast<int>(common::ParseLong(token(0)));
  if (number >= 1 && number <= messageCount_) {
    int size = static_cast<int>(common::ParseLong(token(1)));
    if (IsWebmailUser()) size -= kWebmailSizeSurplus;
    sizes_[number - 1] = size;
  }
  lastListed_ = number;
}

// ---------------------------------------------------------------------------
// The scan

void Pop3Session::NextIndex() {
  int index = ++ctx_.worker.currentIndex;
  if (index > lastListed_) {
    ctx_.worker.currentIndex = 0;
    if (command_ == pop3_command::kCheckBeforeDelete) {
      command_ = pop3_command::kDeleteMail;
      SendLine("STAT\r\n");
      AccountStatus("Deleting", 0);
      state_ = State::DeleteStatSent;
    } else if (command_ == pop3_command::kRetrieveMessage) {
      FetchWholeMessage();
    } else {
      if (command_ == pop3_command::kCheckMail) scanComplete_ = true;
      Finish();
    }
    return;
  }
  SendLine(Format("UIDL %d\r\n", index));
  state_ = State::UidlSent;
  ++uidlSent_;
  if (uidlSent_ < 10 || uidlSent_ % 5 == 0) AccountStatus(Format("Checking %d of %d", index, messageCount_), 0);
}

void Pop3Session::HandleUidlReply() {
  if (IsErrorReply()) {
    if (command_ == pop3_command::kCheckBeforeDelete) {
      ctx_.errors.ShowAppMessage("Program error. Bad Message ID. Check Mail and try again.", "Error", 0);
      NextIndex();
    } else {
      Finish();
    }
    return;
  }
  if (!FirstTokenIs("+OK")) return;
  const std::string numberText = token(1);
  int number = static_cast<int>(common::ParseLong(numberText));
  const std::string uid = token(2);

  MailMessage* record = ctx_.store.FindMessage(uid, "");
  if (command_ != pop3_command::kRetrieveMessage) currentUid_ = uid;
  std::string provisionalId;
  if (record != nullptr && number > record->serverNumber) {
    record->idChecked = 1;
    record->messageId = parse::MessageIdKey(record);
    if (record->size != ListedSize(number)) {
      // The server gave this id to another message.
      provisionalId = uid;
      currentUid_ = kProvisionalUid;
      record = nullptr;
    }
  }
  if ((record != nullptr && record->hasHeaders) || command_ != pop3_command::kCheckMail) {
    if (record != nullptr) {
      record->serverNumber = number;
      if (command_ != pop3_command::kRetrieveMessage) record->seenOnServer = 1;
    }
    NextIndex();
    return;
  }
  if (record == nullptr) {
    record = ctx_.store.FindOrAddMessage(currentUid_, login_.accountName);
    if (record == nullptr) {
      Finish();
      return;
    }
    record->messageId = provisionalId;
  }
  currentMessage_ = record;
  record->serverNumber = number;
  AccountStatus(Format("Retrieving %s of %d", numberText.c_str(), messageCount_), 0);
  FetchHeaders();
}

void Pop3Session::FetchHeaders() {
  MailMessage& record = *currentMessage_;
  inBody_ = false;
  record.size = (haveSizes_ && record.serverNumber <= messageCount_) ? ListedSize(record.serverNumber) : 0;
  // A fetch that was cut short earlier starts again from nothing.
  record.headerText.clear();
  record.bodyText.clear();
  record.rawText.clear();
  record.hasAttachment = 0;
  record.bytesReceived = 0;
  stopCollecting_ = false;
  const int index = ctx_.worker.currentIndex;
  SendLine(topAllowed_ ? Format("TOP %d %d\r\n", index, kTopLines) : Format("RETR %d\r\n", index));
  linesReceived_ = 0;
  bytesReceived_ = 0;
  state_ = State::HeadersReceiving;
}

void Pop3Session::HandleHeaderLine() {
  MailMessage& record = *currentMessage_;
  const std::string& line = currentLine_;
  if (token(0) == ".") {
    record.seenOnServer = 1;
  } else if (!FirstTokenIs("+OK")) {
    bytesReceived_ += static_cast<int>(line.size());
    if (bytesReceived_ < kRawTextCap) record.rawText += line;
  }
  const bool dotLine = IsDotLine(line);
  if (stopCollecting_ && !dotLine) return;
  if (dotLine) {
    EndOfMessage();
    return;
  }
  if (IsErrorReply() && topAllowed_) {
    // The server refuses TOP: whole messages from here on.
    dotDeferred_ = false;
    topAllowed_ = false;
    FetchHeaders();
    return;
  }
  if (FirstTokenIs("+OK")) {
    dotDeferred_ = false;
    return;
  }
  if (token(0).empty() && !inBody_ && !record.headerText.empty()) {
    inBody_ = true;
    return;
  }
  dotDeferred_ = false;
  CollectLine();
}

void Pop3Session::CollectLine() {
  MailMessage& record = *currentMessage_;
  const std::string& line = currentLine_;
  if (inBody_) {
    if (record.hasAttachment) {
      stopCollecting_ = true;
    } else if (FirstTokenIs("CONTENT-DISPOSITION:") && common::ToUpper(token(1)) == "ATTACHMENT;") {
      record.hasAttachment = 1;
      if (line.find('"', 1) != std::string::npos) stopCollecting_ = true;
    }
  }
  record.bytesReceived += static_cast<int>(line.size());
  (inBody_ ? record.bodyText : record.headerText) += line;
}

void Pop3Session::EndOfMessage() {
  MailMessage& record = *currentMessage_;
  if (haveSizes_ && record.serverNumber <= messageCount_ && !dotDeferred_ &&
      ListedSize(record.serverNumber) > bytesReceived_ + 150 && linesReceived_ < 1000) {
    // Too early for the end: keep the dot as data.
    dotDeferred_ = true;
    deferredDot_ = currentLine_;
    CollectLine();
    return;
  }
  if (dotDeferred_) {
    // The dot kept as data was the terminator after all: take it back out.
    std::string& text = inBody_ ? record.bodyText : record.headerText;
    if (text.size() >= deferredDot_.size() && text.compare(text.size() - deferredDot_.size(), deferredDot_.size(), deferredDot_) == 0) {
      text.erase(text.size() - deferredDot_.size());
      record.bytesReceived -= static_cast<int>(deferredDot_.size());
    }
  }
  dotDeferred_ = false;
  if (record.uid == kProvisionalUid) {
    const std::string key = parse::MessageIdKey(&record);
    MailMessage* twin = nullptr;
    for (MailMessage& other : ctx_.store.messages()) {
      if (&other != &record && !other.withdrawn && other.uid == kProvisionalUid && other.messageId == key) {
        twin = &other;
        break;
      }
    }
    if (twin == nullptr) {
      record.uid = record.messageId;
      record.idChecked = 1;
      record.messageId = key;
    } else {
      twin->serverNumber = record.serverNumber;
      record.hasHeaders = 1;
      record.textComplete = 1;
      record.withdrawn = 1;
      stopCollecting_ = false;
      NextIndex();
      return;
    }
  }
  if (bytesReceived_ == record.size) record.textComplete = 1;
  record.hasHeaders = 1;
  ctx_.status.SetListChanged();
  stopCollecting_ = false;
  NextIndex();
}

// ---------------------------------------------------------------------------
// Whole message

void Pop3Session::HandleUidlCheckReply() {
  if (IsErrorReply()) {
    NextIndex();
    return;
  }
  if (!FirstTokenIs("+OK")) return;
  if (token(2) == retrieveUid_) {
    FetchWholeMessage();
    return;
  }
  ctx_.worker.currentIndex = 0;
  NextIndex();
}

void Pop3Session::FetchWholeMessage() {
  if (currentMessage_ == nullptr || currentMessage_->uid != retrieveUid_)
    currentMessage_ = retrieveUid_.empty() ? nullptr : ctx_.store.FindMessage(retrieveUid_, "");
  if (currentMessage_ == nullptr) {
    Finish();
    return;
  }
  MailMessage& record = *currentMessage_;
  record.size = ListedSize(record.serverNumber);
  bytesReceived_ = 0;
  linesReceived_ = 0;
  state_ = State::MessageReceiving;
  record.rawText.clear();
  record.bytesReceived = 0;
  SendLine(Format("RETR %d\r\n", record.serverNumber));
}

void Pop3Session::HandleWholeMessageLine() {
  MailMessage& record = *currentMessage_;
  const std::string& line = currentLine_;
  if (linesReceived_ == 1 && FirstTokenIs("+OK")) {
    record.size = std::max(0, record.size);
    record.rawText.reserve(static_cast<size_t>(record.size) + 100);
    return;
  }
  if (linesReceived_ == 1 && IsErrorReply()) {
    Finish();
    return;
  }
  if (IsDotLine(line)) {
    state_ = State::QuitSent;
    record.seenOnServer = 1;
    ctx_.status.SetProgress(100);
    Finish();
    return;
  }
  if (line.empty()) return;
  bytesReceived_ += static_cast<int>(line.size());
  if (linesReceived_ % 100 == 0) {
    AccountStatus(Format("Retrieving (%ld bytes)", static_cast<long>(bytesReceived_)), 0);
    if (record.size > 0) ctx_.status.SetProgress(static_cast<int>(100.0 * bytesReceived_ / record.size));
  }
  record.bytesReceived += static_cast<int>(line.size());
  record.rawText += line;
}

// ---------------------------------------------------------------------------
// Deleting

void Pop3Session::NextTaggedMessage() {
  currentMessage_ = nullptr;
  for (MailMessage& message : ctx_.store.messages()) {
    if (message.account == login_.accountName && message.deleteTag && !message.withdrawn) {
      currentMessage_ = &message;
      break;
    }
  }
  if (currentMessage_ == nullptr) {
    Finish();
    return;
  }
  MailMessage& record = *currentMessage_;
  if (record.serverNumber <= lastListed_) {
    ctx_.status.SetStatusLine(Format("Deleting #%d", record.serverNumber));
    model::ListStore& store = ctx_.store;
    --store.remainingToDelete;
    if (store.deleteTotal > 0)
      ctx_.status.SetProgress((store.deleteTotal - store.remainingToDelete) * 100 / store.deleteTotal);
    SendLine(Format("UIDL %d\r\n", record.serverNumber));
    state_ = State::UidlSent;
    return;
  }
  Resync();
}

void Pop3Session::Resync() {
  if (resyncDone_) {
    Deleted();
    return;
  }
  resyncDone_ = true;
  command_ = pop3_command::kCheckBeforeDelete;
  SendLine("STAT\r\n");
  state_ = State::StatSent;
}

void Pop3Session::HandleDeleteUidlReply() {
  if (IsErrorReply()) {
    Deleted();
    return;
  }
  if (!FirstTokenIs("+OK")) return;
  MailMessage& record = *currentMessage_;
  if (common::ParseLong(token(1)) == record.serverNumber && token(2) == record.uid) {
    QuarantineAndDelete();
    return;
  }
  if (record.uid.empty()) {
    // The session waits here; the user's Stop ends it.
    ctx_.errors.ShowAppMessage(
        "Message Error (Invalid Header), Unable to Delete\nRun Check mail and try to delete again.", "Error", 0);
    return;
  }
  Resync();
}

void Pop3Session::QuarantineAndDelete() {
  MailMessage& record = *currentMessage_;
  QuarantineStep* quarantine = ctx_.quarantine;
  if (quarantine == nullptr || !quarantine->Wants(record)) {
    SendDele();
    return;
  }
  AccountStatus(Format("Quarantining %d", record.serverNumber), 0);
  if (!quarantine->Begin(record)) {
    Finish();
    return;
  }
  quarantineOpen_ = true;
  if (record.textComplete) {
    quarantine->Write(record.rawText);
    quarantineOpen_ = false;
    if (!quarantine->Finish(record)) {
      Finish();
      return;
    }
    record.quarantined = 1;
    SendDele();
    return;
  }
  bytesReceived_ = 0;
  linesReceived_ = 0;
  SendLine(Format("RETR %d\r\n", record.serverNumber));
  state_ = State::QuarantineReceiving;
}

void Pop3Session::HandleQuarantineLine() {
  MailMessage& record = *currentMessage_;
  if (linesReceived_ == 1 && FirstTokenIs("+OK")) return;
  if (linesReceived_ == 1 && IsErrorReply()) {
    // The message cannot be read, so it is not deleted either.
    ctx_.quarantine->Abandon();
    quarantineOpen_ = false;
    Finish();
    return;
  }
  if (IsDotLine(currentLine_)) {
    quarantineOpen_ = false;
    if (!ctx_.quarantine->Finish(record)) {
      Finish();
      return;
    }
    record.quarantined = 1;
    SendDele();
    return;
  }
  bytesReceived_ += static_cast<int>(currentLine_.size());
  AccountStatus(Format("Quarantine (%ld bytes)", static_cast<long>(bytesReceived_)), 0);
  ctx_.quarantine->Write(currentLine_);
}

void Pop3Session::SendDele() {
  SendLine(Format("DELE %d\r\n", currentMessage_->serverNumber));
  state_ = State::DeleSent;
}

void Pop3Session::Deleted() {
  model::ListStore& store = ctx_.store;
  --store.messageTotal;
  --store.serversTotal;
  --store.recordCounter;
  --ctx_.worker.serverCount;
  currentMessage_->withdrawn = 1;
  currentMessage_ = nullptr;
  NextTaggedMessage();
}

// ---------------------------------------------------------------------------
// The end

void Pop3Session::Finish() {
  if (quarantineOpen_ && ctx_.quarantine) ctx_.quarantine->Abandon();
  quarantineOpen_ = false;
  SendLine("QUIT\r\n");
  state_ = State::QuitSent;
  ctx_.status.SetListChanged();
  ctx_.worker.idle = 1;
}

void Pop3Session::Close() {
  if (!ctx_.worker.account && !ctx_.store.accounts.empty()) ctx_.worker.account = ctx_.store.accounts.front();
  if (ctx_.worker.serverCount < 0) ctx_.worker.serverCount = 0;
  const int serverCount = ctx_.worker.serverCount;
  if (command_ == pop3_command::kCheckMail && scanComplete_ && ctx_.worker.account) {
    const std::string& name = ctx_.worker.account->name;
    int held = 0;
    for (const MailMessage& message : ctx_.store.messages())
      if (message.account == name) ++held;
    if (held > serverCount) {
      for (MailMessage& message : ctx_.store.messages()) {
        if (message.account != name || message.seenOnServer || message.withdrawn) continue;
        ctx_.status.SetListChanged();
        --ctx_.store.messageTotal;
        --ctx_.store.recordCounter;
        message.withdrawn = 1;
      }
    }
  }
  if (!errorShown_) AccountStatus(Format("Completed (%d Msg)", serverCount), 0);
  Disconnect();
  ctx_.worker.idle = 1;
}

}  // namespace sorvane::mail
