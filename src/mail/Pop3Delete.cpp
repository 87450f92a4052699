#include <algorithm>

#include "common/TextUtil.h"
#include "mail/Pop3Session.h"

// Deleting the tagged messages, with a quarantine copy before each DELE.

namespace sorvane::mail {

using common::Format;
using model::MailMessage;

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

}  // namespace sorvane::mail
