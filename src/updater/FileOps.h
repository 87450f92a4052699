#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

namespace sorvane::updater {

// File operations of the updater, on POSIX calls so that a replaced file is
// never lost and a name that is taken is never overwritten by accident.

// True when `path` is a regular file that opens for reading.
bool CanOpenForReading(const std::filesystem::path& path);

struct FileFacts {
  std::int64_t length = 0;
  std::time_t modified = 0;  // seconds
};

// Length and modification time of a regular file that opens for reading.
std::optional<FileFacts> ExamineFile(const std::filesystem::path& path);

// Sets the modification (and access) time, to the second.
bool SetModificationTime(const std::filesystem::path& path, std::time_t when);

// Renames `from` to `to` only when `to` does not exist; false otherwise.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

enum class BackupKind {
  kFailed,  // no backup; the file is untouched
  kLinked,  // the backup is a second name of the file, which stays in place
  kMoved,   // the file was renamed to the backup name (no hard links here)
};

// Makes `backup` (a free name) hold the installed file. A hard link keeps the
// installed name in place until the new file replaces it in one step.
BackupKind KeepAsBackup(const std::filesystem::path& installed, const std::filesystem::path& backup);

// Gives `target` the permission bits of `model` (an updated program stays
// executable); false when either cannot be reached.
bool CopyPermissions(const std::filesystem::path& model, const std::filesystem::path& target);

// Copies a file in blocks of `blockSize` bytes to a temporary name beside
// `to` and renames it over `to`, with `from`'s permission bits. False (and
// nothing changed at `to`) when any step fails.
bool CopyFileInBlocks(const std::filesystem::path& from, const std::filesystem::path& to, size_t blockSize);

}  // namespace sorvane::updater
