/*
 * Wraps an OpenSSL Ed25519 key pair for the tests. The constructor generates the pair, PublicPem
 * writes its public half through a memory BIO, and Sign signs raw bytes in one call. Every OpenSSL
 * failure throws std::runtime_error, so no method ever returns an empty key or signature.
 */
#include "updater/SigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace sorvane::updater::test {

void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  if (!key_) throw std::runtime_error("no Ed25519 key pair");
}

std::string SigningKey::PublicPem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || PEM_write_bio_PUBKEY(out.get(), key_.get()) != 1) throw std::runtime_error("no PEM");
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string must copy it here, before `out` frees the
  // BIO at return.
  long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string SigningKey::Sign(std::string_view bytes) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // An Ed25519 signature is 64 bytes. With no digest given, EVP_DigestSign signs the message
  // itself in one call and sets `length` to the bytes written.
  std::string signature(64, '\0');
  size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  signature.resize(length);
  return signature;
}

}  // namespace sorvane::updater::test
