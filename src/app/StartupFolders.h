#pragma once

#include "app/UserInterface.h"
#include "store/AppConfig.h"

namespace sorvane::app {

// The folder checks at start-up, repeated through the options dialog until
// they pass or the user leaves the dialog unchanged: the quarantine folder
// (when quarantining is on) and the attachment folder, created on request.
// The program's own default folders ("Quarantine", "attach") are created
// without asking. Paths are relative to the current (data) folder. Both are
// private: created 0700, and made 0700 when the user owns them and others
// could enter them.
// Returns whether the quarantine folder is usable (or quarantining is off).
bool PrepareFolders(const store::AppConfig& config, UserInterface& ui);

// Removes the quarantine's expired entries and their files, and copies in
// progress that a killed program left behind (a no-op when the folder or
// its index does not exist).
void PurgeExpiredQuarantine(const store::AppConfig& config);

}  // namespace sorvane::app
