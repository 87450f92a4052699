#include <algorithm>

#include "common/TextUtil.h"
#include "mail/Pop3Session.h"
#include "parse/MessageIdKey.h"

// Pipelining (for a server that announced PIPELINING): the unique ids of the
// whole mailbox from one UIDL, the fetches of new messages and the DELE
// commands sent in windows, and their replies taken in the order sent. The
// scan and the deletions make the same choices, in the same order, as with
// one command at a time; only the waiting for each reply is gone.

namespace sorvane::mail {

using common::Format;
using model::MailMessage;

// Replies ---------------------------------------------------------------------

void Pop3Session::HandleReplyInFlight() {
  const InFlight& oldest = inFlight_.front();
  switch (oldest.kind) {
    case InFlight::Kind::Headers:
      // Only the fetch the scan waits for is read into a record.
      if (state_ == State::HeadersReceiving && oldest.number == ctx_.worker.currentIndex) {
        HandleHeaderLine();
      } else {
        HandleDiscardLine();
      }
      return;
    case InFlight::Kind::Copy:
      HandleQuarantineLine();
      return;
    case InFlight::Kind::Dele:
      HandleDeleReply();
      return;
    case InFlight::Kind::Discard:
      HandleDiscardLine();
      return;
  }
}

void Pop3Session::Expect(InFlight command) {
  // The next line the server sends is the first of this reply.
  if (inFlight_.empty()) linesReceived_ = 0;
  listedBytesInFlight_ += command.listedBytes;
  inFlight_.push_back(command);
}

void Pop3Session::ReplyEnded() {
  if (inFlight_.empty()) return;
  listedBytesInFlight_ -= inFlight_.front().listedBytes;
  inFlight_.pop_front();
  linesReceived_ = 0;
}

void Pop3Session::HandleDiscardLine() {
  if (linesReceived_ == 1) {
    discardedBytes_ = 0;
    if (IsErrorReply()) {
      ReplyEnded();
      return;
    }
  }
  if (IsDotLine(currentLine_)) {
    ReplyEnded();
    return;
  }
  discardedBytes_ += static_cast<std::int64_t>(currentLine_.size());
  if (discardedBytes_ > kMessageCap) {
    AbortSession(
        Format("Message %d is larger than %lld bytes", inFlight_.front().number, static_cast<long long>(kMessageCap)));
  }
}

void Pop3Session::ContinuePipeline() {
  if (state_ == State::Scanning) Scan();
  if (state_ == State::Deleting) ContinueDeletion();
  if (state_ == State::Draining && inFlight_.empty()) Finish();
}

// The list of unique ids ----------------------------------------------------------

void Pop3Session::HandleUidlListLine() {
  if (!listingOpen_) {
    if (FirstTokenIs("+OK")) {
      listingOpen_ = true;
    } else if (IsErrorReply()) {
      // As a refused "UIDL n": the check ends without withdrawing anything,
      // and nothing is deleted.
      if (command_ == pop3_command::kDeleteMail) ShowFault("The server would not list the unique ids");
      Finish();
    }
    return;
  }
  if (IsDotLine(currentLine_)) {
    ListingDone();
    return;
  }
  const int number = MessageNumber(token(0));
  if (number < 1 || number > messageCount_ || token(1).empty()) return;
  if (token(1).size() > kMaxUidLength) {
    ShowFault(Format("The server's unique id for message %d is longer than %zu bytes", number, kMaxUidLength));
    Finish();
    return;
  }
  listedUids_[number - 1] = token(1);
}

void Pop3Session::ListingDone() {
  if (command_ == pop3_command::kDeleteMail) {
    ResyncFromListing();
    deletionCursor_ = ctx_.store.messages().begin();
    state_ = State::Deleting;
    return;
  }
  FillWindow();
  NextIndex();
}

// The check's scan ----------------------------------------------------------------

void Pop3Session::Scan() {
  while (state_ == State::Scanning) {
    const int index = ctx_.worker.currentIndex;
    const std::string& uid = listedUids_[index - 1];
    if (uid.empty()) {
      // As a refused "UIDL n": the check ends here.
      Finish();
      return;
    }
    UidReply(index, std::to_string(index), uid);
  }
}

bool Pop3Session::NeedsHeaders(int number, const std::string& uid) {
  const MailMessage* record = ctx_.store.FindAccountMessage(uid, login_.accountName);
  if (record == nullptr) return true;
  if (number > record->serverNumber && record->size != ListedSize(number)) return true;  // a provisional record
  return !record->hasHeaders;
}

void Pop3Session::AwaitFetch(int number) {
  auto wanted = std::find_if(inFlight_.begin(), inFlight_.end(),
                             [](const InFlight& command) { return command.kind != InFlight::Kind::Discard; });
  if (wanted == inFlight_.end() || wanted->kind != InFlight::Kind::Headers || wanted->number != number) {
    // The window guessed otherwise (or TOP was refused and RETR takes over):
    // what is in flight is read and dropped, and the window starts again here.
    for (InFlight& command : inFlight_)
      if (command.kind == InFlight::Kind::Headers) command.kind = InFlight::Kind::Discard;
    SendFetch(number);
    fetchedAhead_ = number;
  }
  FillWindow();
}

void Pop3Session::FillWindow() {
  fetchedAhead_ = std::max(fetchedAhead_, ctx_.worker.currentIndex.load());
  while (fetchedAhead_ < lastListed_ && inFlight_.size() < kMaxCommandsInFlight &&
         listedBytesInFlight_ < kMaxListedBytesInFlight) {
    const int number = ++fetchedAhead_;
    const std::string& uid = listedUids_[number - 1];
    if (!uid.empty() && NeedsHeaders(number, uid)) SendFetch(number);
  }
}

void Pop3Session::SendFetch(int number) {
  SendLine(topAllowed_ ? Format("TOP %d %d\r\n", number, kTopLines) : Format("RETR %d\r\n", number));
  Expect(
      InFlight{InFlight::Kind::Headers, number, nullptr, std::clamp<std::int64_t>(ListedSize(number), 0, kMessageCap)});
}

void Pop3Session::DiscardFetch(int number) {
  for (InFlight& command : inFlight_)
    if (command.kind == InFlight::Kind::Headers && command.number == number) command.kind = InFlight::Kind::Discard;
}

void Pop3Session::EndAtDeferredDot() {
  std::string next = std::move(currentLine_);
  const bool cut = lineCut_;
  SetCurrentLine(".\n");
  EndOfMessage();
  SetCurrentLine(std::move(next));
  lineCut_ = cut;
  // The scan moves on to the message whose reply this line begins.
  ContinuePipeline();
  ProcessLine();
}

// Deleting ---------------------------------------------------------------------------

void Pop3Session::ResyncFromListing() {
  for (int number = 1; number <= lastListed_; ++number) {
    const std::string& uid = listedUids_[number - 1];
    if (uid.empty()) {
      if (!badIdShown_)
        ctx_.errors.ShowAppMessage("Program error. Bad Message ID. Check Mail and try again.", "Error",
                                   common::BoxButtons::Ok);
      badIdShown_ = true;
      continue;
    }
    MailMessage* record = ctx_.store.FindAccountMessage(uid, login_.accountName);
    if (record == nullptr) continue;
    if (number > record->serverNumber) {
      record->idChecked = 1;
      record->messageId = parse::MessageIdKey(record);
      // The server gave this id to another message: the record keeps its number.
      if (record->size != ListedSize(number)) continue;
    }
    record->serverNumber = number;
    record->seenOnServer = 1;
  }
}

bool Pop3Session::ListedAs(const MailMessage& record) const {
  return !record.uid.empty() && record.serverNumber >= 1 && record.serverNumber <= lastListed_ &&
         listedUids_[record.serverNumber - 1] == record.uid;
}

MailMessage* Pop3Session::NextTaggedRecord() {
  const auto end = ctx_.store.messages().end();
  while (deletionCursor_ != end) {
    MailMessage& message = *deletionCursor_++;
    if (IsTaggedHere(message)) return &message;
  }
  return nullptr;
}

void Pop3Session::ContinueDeletion() {
  // A copy being written from its RETR's reply is the one copy open: the
  // walk goes on once it is complete. And it goes on once the window is half
  // empty, so that the copies it makes are synced many at a time.
  if (quarantineOpen_ || inFlight_.size() > kMaxCommandsInFlight / 2) return;
  while (state_ == State::Deleting && inFlight_.size() + copiesToSync_.size() < kMaxCommandsInFlight &&
         listedBytesInFlight_ < kMaxListedBytesInFlight) {
    MailMessage* record = NextTaggedRecord();
    if (record == nullptr) {
      // The end, once the copies still on their way are in.
      const bool copying = std::any_of(inFlight_.begin(), inFlight_.end(),
                                       [](const InFlight& command) { return command.kind == InFlight::Kind::Copy; });
      if (SyncCopies() && !copying) Finish();
      return;
    }
    if (record->serverNumber <= lastListed_) ShowDeleting(*record);
    if (record->uid.empty()) {
      // No unique id confirms anything: the message stays.
      ctx_.errors.ShowAppMessage(
          "Message Error (Invalid Header), Unable to Delete\nRun Check mail and try to delete again.", "Error",
          common::BoxButtons::Ok);
      continue;
    }
    if (!ListedAs(*record)) {
      // Not on the server under its number and id after the resync: gone.
      Withdraw(*record);
      continue;
    }
    currentMessage_ = record;
    QuarantineAndDelete();
  }
  // The walk waits for room in the window: the copies made so far go to the
  // disk meanwhile and their DELEs out.
  SyncCopies();
}

void Pop3Session::HandleDeleReply() {
  const InFlight dele = inFlight_.front();
  if (FirstTokenIs("+OK")) {
    ReplyEnded();
    ctx_.status.SetStatusLine("");
    ctx_.status.SetListChanged();
    Withdraw(*dele.record);
  } else if (IsErrorReply()) {
    // Refused: the message is still on the server, so its record stays.
    ReplyEnded();
    const std::string text = common::Trimmed(currentLine_.size() > 5 ? currentLine_.substr(5) : std::string());
    ShowFault(Format("The server would not delete message %d (%s)", dele.number, text.c_str()));
  }
}

}  // namespace sorvane::mail
