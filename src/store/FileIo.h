#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace sorvane::store {

// Reads a whole file. Returns 0, or the error number (ENOENT when it does
// not exist) with `content` empty.
int ReadWholeFile(const std::string& path, std::string& content);

// Called when a file's new content is complete and flushed in its temporary
// file, just before it replaces the old one. Returning false abandons the
// replacement (the old file stays); tests stop a save there.
using BeforeReplace = std::function<bool(const std::string& path)>;

// Replaces a file whole: the bytes go to a temporary file in the same
// folder, which is flushed to disk and renamed over `path`, so a crash or a
// full disk leaves the old file or the new one, never a part. An existing
// file that we may not write to is left alone (as opening it for writing
// would fail); a symbolic link stays and its target is replaced. Returns 0,
// or the error number; the old file is then as it was.
int WriteFileAtomically(const std::string& path, const std::string& content, const BeforeReplace& beforeReplace = {});

// Flushes a stdio file and waits until the system has it on the disk.
// Returns 0, or the error number.
int SyncFile(std::FILE* file);

// Waits until the system has a closed file's contents on the disk. Returns
// 0, or the error number.
int SyncPath(const std::string& path);

// Waits until a folder's entries (names just created or renamed in it) are on
// the disk; "" is the current folder. Returns 0, or the error number; a file
// system that cannot sync folders counts as done.
int SyncFolder(const std::string& folder);

}  // namespace sorvane::store
