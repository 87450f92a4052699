#pragma once

#include <optional>
#include <string>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

// Checks what a verified listing asks for before anything is fetched: every
// listed file has a size from 0 to kMaxFileSize and a SHA256 line, and all
// sizes together stay within kMaxListedBytes. Returns the message that ends
// the update check, or nullopt when the listing may be acted on.
std::optional<std::string> CheckListedFiles(const UpdateFileList& records);

}  // namespace sorvane::updater
