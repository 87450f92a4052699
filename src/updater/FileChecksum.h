#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvane::updater {

// The listing's checksum: the sum of all bytes, each taken as a signed 8-bit
// value, in a 32-bit signed integer that wraps around. Empty input gives 0.
std::int32_t FileChecksum(std::string_view bytes);

// The checksum of a whole file; nullopt when it cannot be read.
std::optional<std::int32_t> FileChecksumOf(const std::filesystem::path& path);

}  // namespace sorvane::updater
