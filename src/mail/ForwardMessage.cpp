/*
 * Runs the forward and redirect command: it checks the SMTP server, asks for a recipient, makes
 * sure the message is fetched whole, sends it, then marks the record. The store lock is held only
 * for short reads and writes. The dialog, the fetch and the send work on a copy from Snapshot, and
 * the record is looked up again afterwards in case it is gone.
 */
#include "mail/ForwardMessage.h"

#include <optional>

#include "common/TextUtil.h"
#include "filter/Lists.h"
#include "mail/RestoreMessages.h"

namespace sorvane::mail {

namespace {

constexpr int kRetrieveAttempts = 2;

// Fewer bytes held than the listed size means only part of the message was fetched.
bool Incomplete(const model::MailMessage& message) { return message.bytesReceived < message.size; }

// The record and a copy of it taken under the lock, for the waits between.
std::optional<model::MailMessage> Snapshot(model::ListStore& store, const MessageKey& key) {
  auto lock = store.Lock();
  model::MailMessage* message = store.FindMessage(key.uid, key.messageId);
  if (message == nullptr) return std::nullopt;
  return *message;
}

}  // namespace

bool SendMessageAs(const std::string& modeWord, const MessageKey& key, const std::string& smtpServer,
                   const ForwardIdentity& identity, ForwardServices services) {
  // An empty mode word means redirect, and the mode also builds the user's messages; for example
  // "Forward" plus "ed" gives "Forwarded".
  const std::string mode = modeWord.empty() ? send_mode::kRedirect : modeWord;
  if (common::Trimmed(smtpServer).empty()) {
    ReportNoSmtpServer(services.errors);
    return false;
  }
  services.window.ShowWaitCursor(true);
  // Restores the normal cursor on every return, including the early ones below.
  struct CursorBack {
    CommandWindow& window;
    ~CursorBack() { window.ShowWaitCursor(false); }
  } cursorBack{services.window};

  std::optional<model::MailMessage> message = Snapshot(services.store, key);
  if (!message) return false;

  std::vector<std::string> contacts;
  {
    auto lock = services.store.Lock();
    for (const model::AddressEntry& entry : services.store.contactList) contacts.push_back(entry.text);
  }
  std::optional<std::string> recipient;
  // An answer of only blanks asks again; Cancel ends the command without sending.
  do {
    recipient = services.dialog.AskRecipient(*message, contacts);
    if (!recipient) return false;
  } while (common::Trimmed(*recipient).empty());
  const std::string to = common::Trimmed(*recipient);
  {
    auto lock = services.store.Lock();
    filter::AddContact(services.store, to);
  }

  // Each retrieve waits for the worker, and a fresh snapshot then shows whether the message is
  // complete; a null snapshot means the record vanished.
  for (int attempt = 0; attempt < kRetrieveAttempts && Incomplete(*message); ++attempt) {
    services.fetcher.RetrieveWhole(*message);
    message = Snapshot(services.store, key);
    if (!message) return false;
  }
  if (Incomplete(*message)) {
    services.errors.ShowAppMessage("Unable to retrieve complete message.  Message was not " + mode + "ed.", "Warning",
                                   common::BoxButtons::Ok);
    return false;
  }

  OutgoingMessage outgoing;
  outgoing.recipient = to;
  outgoing.text = mode == send_mode::kForward ? BuildForwardText(*message, identity, to, ForwardDateNow())
                                              : message->rawText;
  const bool sent = services.sender.Send(outgoing, mode);
  if (sent) {
    services.errors.ShowAppMessage("Message " + mode + "ed", "Message", common::BoxButtons::Ok);
    auto lock = services.store.Lock();
    // If a refresh removed the record while the message was being sent, no mark is set.
    if (model::MailMessage* record = services.store.FindMessage(key.uid, key.messageId)) {
      record->mark.assign(1, 'F');  // "F"
      services.store.UpdateStatus(*record);
    }
  }
  services.window.RedrawMessageList();
  return sent;
}

}  // namespace sorvane::mail
