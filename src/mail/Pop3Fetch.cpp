#include <algorithm>

#include "common/TextUtil.h"
#include "mail/Pop3Session.h"
#include "parse/MessageIdKey.h"

// The scan over the mailbox, fetching headers of new messages and the whole
// text of one message.

namespace sorvane::mail {

using common::Format;
using model::MailMessage;

namespace {
constexpr const char* kProvisionalUid = "!-!";
}  // namespace

void Pop3Session::NextIndex() {
  if (pipelining_) DiscardFetch(ctx_.worker.currentIndex);
  int index = ++ctx_.worker.currentIndex;
  if (index > lastListed_) {
    ctx_.worker.currentIndex = 0;
    if (command_ == pop3_command::kCheckBeforeDelete) {
      command_ = pop3_command::kDeleteMail;
      SendLine("STAT\r\n");
      AccountStatus("Deleting");
      state_ = State::DeleteStatSent;
    } else if (command_ == pop3_command::kRetrieveMessage) {
      FetchWholeMessage();
    } else {
      if (command_ == pop3_command::kCheckMail) scanComplete_ = true;
      Finish();
    }
    return;
  }
  if (pipelining_) {
    // Its unique id is in the list already: Scan() takes it.
    state_ = State::Scanning;
  } else {
    SendLine(Format("UIDL %d\r\n", index));
    state_ = State::UidlSent;
  }
  ++uidlSent_;
  if (uidlSent_ < 10 || uidlSent_ % 5 == 0) AccountStatus(Format("Checking %d of %d", index, messageCount_));
}

void Pop3Session::HandleUidlReply() {
  if (IsErrorReply()) {
    if (command_ == pop3_command::kCheckBeforeDelete) {
      ctx_.errors.ShowAppMessage("Program error. Bad Message ID. Check Mail and try again.", "Error",
                                 common::BoxButtons::Ok);
      NextIndex();
    } else {
      Finish();
    }
    return;
  }
  if (!FirstTokenIs("+OK")) return;
  UidReply(MessageNumber(token(1)), token(1), token(2));
}

void Pop3Session::UidReply(int number, const std::string& numberText, const std::string& uid) {
  MailMessage* record = ctx_.store.FindAccountMessage(uid, login_.accountName);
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
  AccountStatus(Format("Retrieving %s of %d", numberText.c_str(), messageCount_));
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
  record.textComplete = 0;
  record.hasAttachment = 0;
  record.bytesReceived = 0;
  stopCollecting_ = false;
  const int index = ctx_.worker.currentIndex;
  if (pipelining_) {
    AwaitFetch(index);
  } else {
    SendLine(topAllowed_ ? Format("TOP %d %d\r\n", index, kTopLines) : Format("RETR %d\r\n", index));
  }
  linesReceived_ = 0;
  bytesReceived_ = 0;
  bodyLines_ = 0;
  textWhole_ = true;
  state_ = State::HeadersReceiving;
}

void Pop3Session::HandleHeaderLine() {
  MailMessage& record = *currentMessage_;
  if (dotDeferred_ && linesReceived_ == deferredDotLine_ + 1 && inFlight_.size() > 1 &&
      (FirstTokenIs("+OK") || IsErrorReply())) {
    EndAtDeferredDot();
    return;
  }
  // Only the first line is the server's status; later lines that start with
  // "+OK" or "-ERR" are the message's own text.
  if (linesReceived_ == 1 && FirstTokenIs("+OK")) {
    dotDeferred_ = false;
    return;
  }
  if (linesReceived_ == 1 && IsErrorReply()) {
    dotDeferred_ = false;
    ReplyEnded();
    if (topAllowed_) {
      // The server refuses TOP: whole messages from here on.
      topAllowed_ = false;
      FetchHeaders();
    } else {
      // Not even RETR: the message stays without headers until the next check.
      NextIndex();
    }
    return;
  }
  if (token(0) == ".") record.seenOnServer = 1;
  if (IsDotLine(currentLine_)) {
    EndOfMessage();
    return;
  }
  AddRawLine();
  if (state_ != State::HeadersReceiving || stopCollecting_) return;
  if (token(0).empty() && !inBody_ && !record.headerText.empty()) {
    inBody_ = true;
    return;
  }
  dotDeferred_ = false;
  CollectLine();
}

void Pop3Session::AddRawLine() {
  MailMessage& record = *currentMessage_;
  const std::string_view line = MessageLine();
  if (!CountMessageBytes(line.size(), record.serverNumber)) return;
  if (lineCut()) textWhole_ = false;
  // Whole lines only, and none after the first that did not fit: rawText is
  // always the start of the message.
  if (textWhole_ && bytesReceived_ < kRawTextCap) {
    record.rawText += line;
  } else {
    textWhole_ = false;
  }
}

bool Pop3Session::CollectLine() {
  MailMessage& record = *currentMessage_;
  const std::string_view line = MessageLine();
  if (inBody_ && ++bodyLines_ > kTopLines) {
    // More than asked for: the server ignored TOP's limit.
    stopCollecting_ = true;
    return false;
  }
  if (record.bytesReceived + static_cast<std::int64_t>(line.size()) > kHeaderTextCap) {
    stopCollecting_ = true;
    return false;
  }
  if (inBody_) {
    if (record.hasAttachment) {
      stopCollecting_ = true;
    } else if (FirstTokenIs("CONTENT-DISPOSITION:") && common::ToUpper(token(1)) == "ATTACHMENT;") {
      record.hasAttachment = 1;
      if (line.find('"', 1) != std::string::npos) stopCollecting_ = true;
    }
  }
  record.bytesReceived += static_cast<std::int64_t>(line.size());
  (inBody_ ? record.bodyText : record.headerText) += line;
  return true;
}

void Pop3Session::EndOfMessage() {
  MailMessage& record = *currentMessage_;
  if (haveSizes_ && record.serverNumber <= messageCount_ && !dotDeferred_ &&
      ListedSize(record.serverNumber) > bytesReceived_ + 150 && linesReceived_ < 1000) {
    // Too early for the end: keep the dot as data. Whether it was data or
    // the end, rawText may now lack a line of the message.
    dotDeferred_ = true;
    deferredDotLine_ = linesReceived_;
    textWhole_ = false;
    const bool collected = !stopCollecting_ && CollectLine();
    deferredDot_ = collected ? currentLine_ : std::string();
    return;
  }
  if (dotDeferred_ && !deferredDot_.empty()) {
    // The dot kept as data was the terminator after all: take it back out.
    std::string& text = inBody_ ? record.bodyText : record.headerText;
    if (text.size() >= deferredDot_.size() &&
        text.compare(text.size() - deferredDot_.size(), deferredDot_.size(), deferredDot_) == 0) {
      text.erase(text.size() - deferredDot_.size());
      record.bytesReceived -= static_cast<std::int64_t>(deferredDot_.size());
    }
  }
  dotDeferred_ = false;
  ReplyEnded();
  // The texts grew a line at a time; the record keeps them as long as it lives.
  record.rawText.shrink_to_fit();
  record.headerText.shrink_to_fit();
  record.bodyText.shrink_to_fit();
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
      ctx_.store.RenameMessage(record, record.messageId);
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
  // Complete only when rawText is the message as listed, byte for byte.
  if (textWhole_ && bytesReceived_ == record.size) record.textComplete = 1;
  record.hasHeaders = 1;
  ctx_.status.SetListChanged();
  stopCollecting_ = false;
  NextIndex();
}

// Whole message --------------------------------------------------------------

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
    currentMessage_ = retrieveUid_.empty() ? nullptr : ctx_.store.FindAccountMessage(retrieveUid_, login_.accountName);
  if (currentMessage_ == nullptr) {
    Finish();
    return;
  }
  MailMessage& record = *currentMessage_;
  record.size = ListedSize(record.serverNumber);
  if (record.size > kMessageCap) {
    ShowFault(Format("Message %d is larger than %lld bytes", record.serverNumber, static_cast<long long>(kMessageCap)));
    Finish();
    return;
  }
  bytesReceived_ = 0;
  linesReceived_ = 0;
  state_ = State::MessageReceiving;
  // The text is about to be replaced: until then it is not the whole message.
  record.rawText.clear();
  record.textComplete = 0;
  record.bytesReceived = 0;
  SendLine(Format("RETR %d\r\n", record.serverNumber));
}

void Pop3Session::HandleWholeMessageLine() {
  MailMessage& record = *currentMessage_;
  const std::string& line = currentLine_;
  if (linesReceived_ == 1 && FirstTokenIs("+OK")) {
    // The listed size is a claim: it sizes nothing here.
    record.size = std::max<std::int64_t>(0, record.size);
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
  const std::string_view text = MessageLine();
  if (!CountMessageBytes(text.size(), record.serverNumber)) return;
  if (linesReceived_ % 100 == 0) {
    AccountStatus(Format("Retrieving (%lld bytes)", static_cast<long long>(bytesReceived_)));
    if (record.size > 0) ctx_.status.SetProgress(static_cast<int>(std::min<std::int64_t>(100, bytesReceived_ * 100 / record.size)));
  }
  record.bytesReceived += static_cast<std::int64_t>(text.size());
  record.rawText += text;
}

}  // namespace sorvane::mail
