#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

struct evp_pkey_st;

namespace sorvane::updater {

// The public key that vouches for the update server's listings: an Ed25519
// key in PEM form, as `openssl pkey -pubout` writes it. The only place the
// updater touches the crypto library for signatures.
class TrustedKey {
 public:
  enum class Problem {
    kMissing,   // the key file does not exist
    kUnusable,  // unreadable, too large, or not an Ed25519 public key in PEM form
  };

  // Reads a key file; nullopt (and `problem` says why) when there is no
  // usable key.
  static std::optional<TrustedKey> Read(const std::filesystem::path& file, Problem& problem);
  // A key from PEM text; nullopt when it is not an Ed25519 public key.
  static std::optional<TrustedKey> FromPem(std::string_view pem);

  // True only when `signature` is exactly the Ed25519 signature (64 raw
  // bytes) of `message` under this key.
  bool Verifies(std::string_view message, std::string_view signature) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  explicit TrustedKey(evp_pkey_st* key) : key_(key) {}

  std::unique_ptr<evp_pkey_st, Free> key_;
};

}  // namespace sorvane::updater
