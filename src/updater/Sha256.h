#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::updater {

// The SHA-256 digest as 64 lower-case hex digits, the form of the listing's
// SHA256 lines.
std::string Sha256Hex(std::string_view bytes);

// The digest of a whole file, read in blocks; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOf(const std::filesystem::path& path);

}  // namespace sorvane::updater
