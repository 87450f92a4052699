#pragma once

#include <filesystem>
#include <string>

#include "common/ErrorReporter.h"

namespace sorvane::app {

// True when `folder` holds the updater's marker "updatefiles" (its name in
// any letter case): downloaded files wait to be installed.
bool UpdatePending(const std::filesystem::path& folder);

// The main program's last step at exit. When an update is pending in the
// current folder, tells the user "Updating Files" (caption "Message") and
// replaces this process with the updater at `updaterPath`, started without
// arguments in the same folder; on success it does not return. Returns false
// when nothing is pending, and after reporting the error when the updater
// could not be started.
bool HandOverToUpdater(const std::string& updaterPath, common::ErrorReporter& reporter);

// "updater" in the folder of the running program's executable.
std::string UpdaterBesideThisProgram();

}  // namespace sorvane::app
