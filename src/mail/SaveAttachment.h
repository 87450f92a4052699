#pragma once

#include <string>

#include "common/ErrorReporter.h"
#include "filter/Classifier.h"
#include "mail/CommandWindow.h"
#include "mail/ForwardMessage.h"
#include "model/ListStore.h"

namespace sorvane::mail {

// What saving an attachment works with. All references outlive the call.
struct AttachmentServices {
  model::ListStore& store;
  filter::Classifier& classifier;
  common::ErrorReporter& errors;
  CommandWindow& window;
  SaveFileDialog& dialog;
  WholeMessageFetcher& fetcher;
};

// Where the save dialog starts, relative to the data folder.
inline constexpr const char* kAttachFolder = "attach";

// Shown when the whole message, and so the attachment, cannot be had.
inline constexpr const char* kAttachmentNotSaved = "Unable to retrieve complete message.  Attachment was not saved.";

// The name proposed in the save dialog for an attachment name (its
// surrounding double quotes already removed): only its last path component,
// without control bytes or trailing blanks and dots; "attachment" when
// nothing usable is left. A name from a message never leads out of the folder.
std::string ProposedAttachmentName(const std::string& name);

// Saves the MIME part named `partName` of the message to a file the user
// chooses. A message not fetched whole is retrieved (twice at most), its
// parts decoded again and classified afresh. A name with a dangerous
// extension is refused ("Possible Virus. Attachment was not saved."). The
// file holds the part's decoded bytes and is then opened, unless opening it
// could run it: a program name here (.desktop, .sh, .run, .AppImage, .jar,
// .py, .pl or a dangerous extension) for the part or the saved file, an
// execute bit, or a program's first bytes. Returns the saved path, or ""
// when nothing was saved.
//
// Called on the window's thread without the store lock.
std::string SaveAttachment(const MessageKey& key, const std::string& partName, AttachmentServices services);
// The same from a whole message outside the list (a quarantined copy read
// whole): nothing is retrieved, and the store is not asked.
std::string SaveAttachment(const model::MailMessage& wholeMessage, const std::string& partName,
                           AttachmentServices services);

}  // namespace sorvane::mail
