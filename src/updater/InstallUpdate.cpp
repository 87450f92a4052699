#include "updater/InstallUpdate.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/TextUtil.h"
#include "updater/BackupName.h"
#include "updater/FileMatch.h"
#include "updater/FileOps.h"
#include "updater/UpdateRun.h"

namespace sorvane::updater {

namespace {

constexpr std::chrono::milliseconds kSettle{500};

bool MarkerPresent(const std::filesystem::path& marker) {
  std::FILE* file = std::fopen(marker.c_str(), "rb+");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Copies the running updater and starts the copy; false when either fails.
bool StartSelfUpdate(const InstallSettings& settings, UpdaterHost& host) {
  std::filesystem::path copy = settings.folder / SelfUpdateCopyName(settings.updaterName);
  if (!CopyFileInBlocks(settings.updaterExecutable, copy, kCopyBlock)) return false;
  std::error_code error;
  std::filesystem::path program = std::filesystem::absolute(copy, error);
  if (error) return false;
  return host.StartDetached(program.string(), {"-SelfUpdate"});
}

// Moves one downloaded file in; false when the new file is not in place.
bool Replace(const std::filesystem::path& download, const std::filesystem::path& installed,
             const std::filesystem::path& backup, BackupKind backupKind) {
  switch (backupKind) {
    case BackupKind::kLinked:
      // The installed name still holds the old file: replace it in one step.
      CopyPermissions(installed, download);
      return std::rename(download.c_str(), installed.c_str()) == 0;
    case BackupKind::kMoved:
      CopyPermissions(backup, download);
      return RenameNoReplace(download, installed);
    case BackupKind::kFailed:
      break;
  }
  // No file was installed, or it could not be kept: never overwrite a name.
  return RenameNoReplace(download, installed);
}

}  // namespace

std::string SelfUpdateCopyName(std::string_view updaterName) {
  size_t dot = updaterName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(updaterName) + "2";
  return std::string(updaterName.substr(0, dot)) + "2" + std::string(updaterName.substr(dot));
}

bool InstallUpdate(const UpdateFileList& records, const InstallSettings& settings, UpdateLog& log,
                   UpdaterHost& host) {
  const std::filesystem::path& folder = settings.folder;
  std::filesystem::path marker = folder / kMarkerFile;
  if (!MarkerPresent(marker)) return false;
  log.Write("Updating program files.");
  host.Pause(kSettle);

  BackupNamer backups([&folder](const std::string& name) { return CanOpenForReading(folder / name); });
  for (const UpdateFileRecord& record : records) {
    if (!settings.selfUpdate && common::EqualsNoCase(record.name, settings.updaterName)) {
      if (!StartSelfUpdate(settings, host)) {
        log.Write("Unable to start '" + SelfUpdateCopyName(settings.updaterName) + "' to replace the updater.");
      }
      return true;
    }
    std::string backupName = backups.Next(record.name);
    std::filesystem::path download = folder / kHoldingFolder / (record.name + kDownloadSuffix);
    if (!CanOpenForReading(download)) continue;  // nothing was downloaded for this one
    // Only what the verified listing vouches for goes in: a copy left over
    // from a failed or cut download stays where it is.
    if (MatchFile(download, record) != FileMatch::kMatches) {
      log.Write("'" + record.name + "' was not installed: its download does not match the listing.");
      continue;
    }

    std::filesystem::path installed = folder / record.name;
    std::filesystem::path backup = folder / backupName;
    BackupKind backupKind = BackupKind::kFailed;
    if (CanOpenForReading(installed)) {
      backupKind = KeepAsBackup(installed, backup);
      if (backupKind == BackupKind::kFailed) log.Write("Rename of existing file '" + record.name + "' failed.");
    }
    if (!Replace(download, installed, backup, backupKind)) {
      log.Write("Replacement of '" + record.name + "' failed.");
    }
  }
  std::remove(marker.c_str());
  log.Write("Program Update Complete.");
  return true;
}

}  // namespace sorvane::updater
