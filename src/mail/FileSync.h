#pragma once

#include <cstdio>
#include <string>

namespace sorvane::mail {

// Flushes a stdio file and waits until the system has it on the disk.
// Returns 0, or the error number.
int SyncFile(std::FILE* file);

// Waits until a folder's entries (names just created in it) are on the disk.
// Returns 0, or the error number; a file system that cannot sync folders
// counts as done.
int SyncFolder(const std::string& folder);

}  // namespace sorvane::mail
