#pragma once

#include <string>

#include "common/ErrorReporter.h"
#include "mail/CommandWindow.h"
#include "mail/ForwardText.h"
#include "mail/SmtpSender.h"
#include "model/ListStore.h"

namespace sorvane::mail {

// What the forward and redirect commands work with. All references outlive
// the call.
struct ForwardServices {
  model::ListStore& store;
  MessageSender& sender;
  common::ErrorReporter& errors;
  CommandWindow& window;
  AddressDialog& dialog;
  WholeMessageFetcher& fetcher;
};

// The message of the main list's selected row: its unique id and message id.
struct MessageKey {
  std::string uid;
  std::string messageId;
};

// Forwards ("Forward") or redirects ("Redirect"; also an empty mode) the
// message to an address asked for with the address dialog, which is added
// to the contacts. A message not fetched whole is retrieved first (twice at
// most). A redirect sends the raw text as received; a forward wraps the body
// (BuildForwardText). On success: "Message Forwarded" / "Message
// Redirected", and the message's mark becomes "F" (kept in the status
// list). True when the message was sent.
//
// Called on the window's thread without the store lock; the record is looked
// up again after every wait, as a refresh may have destroyed it meanwhile.
bool SendMessageAs(const std::string& mode, const MessageKey& key, const std::string& smtpServer,
                   const ForwardIdentity& identity, ForwardServices services);

}  // namespace sorvane::mail
