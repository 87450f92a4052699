/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, over bytes in memory or over a file
 * streamed in 64 KiB blocks, and renders them as lower-case hex. The context is freed by its
 * unique_ptr on every return.
 */
#include "updater/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace sorvane::updater {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext StartDigest() {
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

bool AddBytes(EVP_MD_CTX* context, std::string_view bytes) {
  return EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1;
}

std::optional<std::string> FinishHex(EVP_MD_CTX* context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) return std::nullopt;
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high nibble first: 0xA7 becomes "a7".
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  DigestContext context = StartDigest();
  // Failure yields the empty string, never a partial digest.
  if (!context || !AddBytes(context.get(), bytes)) return {};
  return FinishHex(context.get()).value_or(std::string());
}

std::optional<std::string> Sha256HexOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  DigestContext context = StartDigest();
  if (!in || !context) return std::nullopt;
  std::array<char, 64 * 1024> block;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read sets failbit at end of file, but gcount still holds its partial block, so
    // those bytes are hashed before the loop ends.
    if (!AddBytes(context.get(), std::string_view(block.data(), static_cast<size_t>(in.gcount())))) {
      return std::nullopt;
    }
  }
  // Only badbit marks a read error; eof and fail are the normal end.
  if (in.bad()) return std::nullopt;
  return FinishHex(context.get());
}

}  // namespace sorvane::updater
