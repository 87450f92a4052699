#include <algorithm>

#include "common/TextUtil.h"
#include "mail/Pop3Session.h"

// Deleting the tagged messages, with a quarantine copy before each DELE.

namespace sorvane::mail {

using common::Format;
using model::MailMessage;

bool Pop3Session::IsTaggedHere(const MailMessage& message) const {
  return message.account == login_.accountName && message.deleteTag && !message.withdrawn;
}

void Pop3Session::NextTaggedMessage() {
  currentMessage_ = nullptr;
  for (MailMessage& message : ctx_.store.messages()) {
    if (IsTaggedHere(message)) {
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
    ShowDeleting(record);
    SendLine(Format("UIDL %d\r\n", record.serverNumber));
    state_ = State::UidlSent;
    return;
  }
  Resync();
}

void Pop3Session::ShowDeleting(const MailMessage& record) {
  ctx_.status.SetStatusLine(Format("Deleting #%d", record.serverNumber));
  ctx_.status.DeletingMessage();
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
  if (MessageNumber(token(1)) == record.serverNumber && token(2) == record.uid) {
    QuarantineAndDelete();
    return;
  }
  if (record.uid.empty()) {
    // The session waits here; the user's Stop ends it.
    ctx_.errors.ShowAppMessage(
        "Message Error (Invalid Header), Unable to Delete\nRun Check mail and try to delete again.", "Error",
        common::BoxButtons::Ok);
    return;
  }
  Resync();
}

void Pop3Session::QuarantineAndDelete() {
  MailMessage& record = *currentMessage_;
  QuarantineStep* quarantine = ctx_.quarantine;
  if (quarantine == nullptr || !quarantine->Wants(record)) {
    SendDele(record);
    return;
  }
  AccountStatus(Format("Quarantining %d", record.serverNumber));
  // The header fetch's text serves only when it is the whole message.
  const bool haveWholeText = record.textComplete && static_cast<std::int64_t>(record.rawText.size()) == record.size;
  if (!haveWholeText && record.size > kMessageCap) {
    ShowFault(Format("Message %d is larger than %lld bytes; it was not deleted", record.serverNumber,
                     static_cast<long long>(kMessageCap)));
    Finish();
    return;
  }
  // Pipelining: the copy is opened when its RETR's reply comes.
  if (pipelining_ && !haveWholeText) {
    SendCopyFetch();
    return;
  }
  if (!quarantine->Begin(record)) {
    Finish();
    return;
  }
  quarantineOpen_ = true;
  if (haveWholeText) {
    quarantine->Write(record.rawText);
    CompleteCopy(record);
    return;
  }
  SendCopyFetch();
}

void Pop3Session::CompleteCopy(MailMessage& record) {
  quarantineOpen_ = false;
  if (pipelining_) {
    // On the disk together with the copies that follow, before their DELEs.
    if (!ctx_.quarantine->FinishUnsynced(record)) {
      Finish();
      return;
    }
    copiesToSync_.push_back(&record);
    return;
  }
  if (!ctx_.quarantine->Finish(record)) {
    Finish();
    return;
  }
  record.quarantined = 1;
  SendDele(record);
}

bool Pop3Session::SyncCopies() {
  if (copiesToSync_.empty()) return true;
  const std::vector<MailMessage*> copied = std::move(copiesToSync_);
  copiesToSync_.clear();
  if (!ctx_.quarantine->SyncFinished()) {
    Finish();
    return false;
  }
  for (MailMessage* record : copied) {
    record->quarantined = 1;
    SendDele(*record);
  }
  return true;
}

void Pop3Session::SendCopyFetch() {
  MailMessage& record = *currentMessage_;
  SendLine(Format("RETR %d\r\n", record.serverNumber));
  if (pipelining_) {
    // The deletions go on; the DELE of this one waits for its copy.
    Expect(InFlight{InFlight::Kind::Copy, record.serverNumber, &record,
                    std::clamp<std::int64_t>(record.size, 0, kMessageCap)});
    return;
  }
  bytesReceived_ = 0;
  copyFaithful_ = true;
  linesReceived_ = 0;
  state_ = State::QuarantineReceiving;
}

void Pop3Session::HandleQuarantineLine() {
  // Pipelining: the reply of the oldest command, a RETR for its own record.
  MailMessage& record = pipelining_ ? *inFlight_.front().record : *currentMessage_;
  if (pipelining_ && linesReceived_ == 1 && !IsErrorReply()) {
    bytesReceived_ = 0;
    copyFaithful_ = true;
    if (!ctx_.quarantine->Begin(record)) {
      Finish();  // the rest of the reply is read and dropped
      return;
    }
    quarantineOpen_ = true;
  }
  if (linesReceived_ == 1 && FirstTokenIs("+OK")) return;
  if (linesReceived_ == 1 && IsErrorReply()) {
    // The message cannot be read, so it is not deleted either.
    ReplyEnded();
    DropCopy();
    ShowFault(Format("The server would not send message %d for its copy; it was not deleted", record.serverNumber));
    Finish();
    return;
  }
  if (IsDotLine(currentLine_)) {
    ReplyEnded();
    // DELE only for a copy that holds the message as the server has it.
    std::string fault;
    if (!copyFaithful_) {
      fault = Format("Message %d has a line that cannot be stored as sent (a NUL byte or a line over %zu bytes)",
                     record.serverNumber, kMaxLineLength);
    } else if (bytesReceived_ < record.size) {
      fault = Format("Message %d arrived shorter than listed (%lld of %lld bytes)", record.serverNumber,
                     static_cast<long long>(bytesReceived_), static_cast<long long>(record.size));
    }
    if (!fault.empty()) {
      DropCopy();
      ShowFault(fault + "; it was not deleted");
      Finish();
      return;
    }
    CompleteCopy(record);
    return;
  }
  const std::string_view text = MessageLine();
  if (!CountMessageBytes(text.size(), record.serverNumber)) return;
  if (lineCut()) copyFaithful_ = false;
  AccountStatus(Format("Quarantine (%lld bytes)", static_cast<long long>(bytesReceived_)));
  if (copyFaithful_) ctx_.quarantine->Write(text);
}

void Pop3Session::SendDele(MailMessage& record) {
  SendLine(Format("DELE %d\r\n", record.serverNumber));
  if (pipelining_) {
    // The reply withdraws the record; the next deletions go out meanwhile.
    Expect(InFlight{InFlight::Kind::Dele, record.serverNumber, &record});
  } else {
    state_ = State::DeleSent;
  }
}

void Pop3Session::Deleted() {
  Withdraw(*currentMessage_);
  currentMessage_ = nullptr;
  NextTaggedMessage();
}

void Pop3Session::Withdraw(MailMessage& record) {
  --ctx_.store.recordCounter;
  --ctx_.worker.serverCount;
  record.withdrawn = 1;
  ctx_.status.MessageDeleted();
}

}  // namespace sorvane::mail
