/*
 * Loads an Ed25519 public key from a PEM file or text and checks signatures with it. Read tells a
 * missing file from an unusable one, caps the bytes read and hands the text to FromPem, which
 * parses it with OpenSSL and accepts only an Ed25519 key; Verifies refuses a signature of the
 * wrong length before calling OpenSSL.
 */
#include "updater/TrustedKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "updater/UpdateLimits.h"

namespace sorvane::updater {

namespace {

// A PEM public key is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxKeyFileBytes = 16 * 1024;

}  // namespace

void TrustedKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

std::optional<TrustedKey> TrustedKey::Read(const std::filesystem::path& file, Problem& problem) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    problem = Problem::kMissing;
    return std::nullopt;
  }
  // From here on every failure reports an unusable key rather than a missing one.
  problem = Problem::kUnusable;
  std::ifstream in(file, std::ios::binary);
  // Reading one byte past the limit shows whether the file is longer: with the 16384-byte cap, a
  // read of 16385 bytes means too large.
  std::string pem(kMaxKeyFileBytes + 1, '\0');
  in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxKeyFileBytes) return std::nullopt;
  pem.resize(static_cast<std::size_t>(in.gcount()));
  return FromPem(pem);
}

std::optional<TrustedKey> TrustedKey::FromPem(std::string_view pem) {
  if (pem.size() > kMaxKeyFileBytes) return std::nullopt;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return std::nullopt;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) return std::nullopt;
  // The wrapper owns the key before the type check, so a key of another type is freed when nullopt
  // is returned.
  TrustedKey trusted(key);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) return std::nullopt;
  return trusted;
}

bool TrustedKey::Verifies(std::string_view message, std::string_view signature) const {
  if (signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 hashes the message itself: no digest is named.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace sorvane::updater
