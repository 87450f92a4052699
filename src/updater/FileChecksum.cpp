#include "updater/FileChecksum.h"

#include <array>
#include <fstream>

namespace sorvane::updater {

namespace {

// Unsigned arithmetic wraps without undefined behaviour; the result is the
// two's-complement sum the signed accumulator would hold.
std::uint32_t AddBytes(std::uint32_t sum, std::string_view bytes) {
  for (char c : bytes) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return sum;
}

}  // namespace

std::int32_t FileChecksum(std::string_view bytes) { return static_cast<std::int32_t>(AddBytes(0, bytes)); }

std::optional<std::int32_t> FileChecksumOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<char, 64 * 1024> block;
  std::uint32_t sum = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    sum = AddBytes(sum, std::string_view(block.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) return std::nullopt;
  return static_cast<std::int32_t>(sum);
}

}  // namespace sorvane::updater
