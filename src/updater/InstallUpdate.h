#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/UpdateFileRecord.h"
#include "updater/UpdateLog.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater {

struct InstallSettings {
  std::filesystem::path folder;             // the program folder
  bool selfUpdate = false;                  // this process is the copy ("-SelfUpdate")
  std::string updaterName;                  // the updater's own file name, as listed
  std::filesystem::path updaterExecutable;  // the running updater, copied for a self-update
};

// Block size of the self-update copy.
inline constexpr size_t kCopyBlock = 10240;

// Puts the files waiting in holding/ in place of the installed ones, head of
// the list first; a waiting file that does not match its record (size,
// checksum, SHA-256, date) is logged and left out; every replaced file keeps
// its permission bits and stays reachable under a backup name (.old, .ol1,
// ...). Returns false at once when
// no installation is pending (no marker "updatefiles"). When the updater
// itself is listed and this is not the self-update copy, the updater is
// copied, the copy is started with "-SelfUpdate" and true is returned at
// once, leaving the marker and the remaining files to the copy. Otherwise
// the marker is removed at the end; failed renames are logged and passed over.
bool InstallUpdate(const UpdateFileList& records, const InstallSettings& settings, UpdateLog& log,
                   UpdaterHost& host);

// The copy that finishes a self-update: "2" before any suffix
// ("Updater.exe" -> "Updater2.exe", "updater" -> "updater2").
std::string SelfUpdateCopyName(std::string_view updaterName);

}  // namespace sorvane::updater
