#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/MailMessage.h"

namespace sorvane::mail {

// What the restore, forward and attachment commands need of the windows.
// The windows implement these; the command line and tests use their own.

// The window services around a command; each does nothing by default.
class CommandWindow {
 public:
  virtual ~CommandWindow() = default;
  virtual void ShowWaitCursor(bool /*shown*/) {}
  // Fills the quarantine viewer's list again.
  virtual void ReloadQuarantineList() {}
  // Redraws the main message list.
  virtual void RedrawMessageList() {}
  // Opens a saved file with the desktop's default action for it.
  virtual void OpenFile(const std::string& /*path*/) {}
};

// The "Forward Message" dialog: shows the sender ("name {address}") and the
// subject, offers the contacts and takes free text. nullopt for Cancel,
// else the text the user gave (possibly empty).
class AddressDialog {
 public:
  virtual ~AddressDialog() = default;
  virtual std::optional<std::string> AskRecipient(const model::MailMessage& message,
                                                  const std::vector<std::string>& contacts) = 0;
};

// The save-file dialog (asks before overwriting): nullopt for Cancel, else
// the chosen path.
class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  virtual std::optional<std::string> AskSavePath(const std::string& folder, const std::string& proposedName) = 0;
};

// Fetches a message whole through its account's worker and returns when the
// worker is done (the retrieve-complete-message operation); false when it
// could not be handed over. Called without the store lock.
class WholeMessageFetcher {
 public:
  virtual ~WholeMessageFetcher() = default;
  virtual bool RetrieveWhole(const model::MailMessage& message) = 0;
};

}  // namespace sorvane::mail
