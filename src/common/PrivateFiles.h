#pragma once

#include <string>

namespace sorvane::common {

// Everything the programs keep is private to the user: mail, quarantine
// copies, logs and sorvane.cfg (whose passwords are only scrambled).

// Called first thing by every program: files and folders it creates from now
// on are private (umask 077: files 0600, folders 0700), whichever code
// creates them.
void KeepNewFilesPrivate();

// Creates the folder `path` with mode 0700 (its parent must exist). Returns
// whether `path` is a folder afterwards; an existing one is left as it is.
bool CreatePrivateFolder(const std::string& path);

// Makes a folder that the user owns and others may enter 0700 (one that an
// older version created 0755, say). A folder of another owner, or one
// already closed to others, is left as it is. Returns false only when a
// change was due and failed.
bool MakeFolderPrivate(const std::string& path);

}  // namespace sorvane::common
