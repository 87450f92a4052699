#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace sorvane::updater::test {

// A fresh Ed25519 key pair, standing in for the maker's: the tests sign
// listings with it and install its public half as Updater.key.
class SigningKey {
 public:
  SigningKey();

  // The public key in PEM form, as `openssl pkey -pubout` writes it.
  std::string PublicPem() const;
  // The 64 raw bytes of the signature of `bytes`, as `openssl pkeyutl -sign
  // -rawin` writes them.
  std::string Sign(std::string_view bytes) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  std::unique_ptr<evp_pkey_st, Free> key_;
};

}  // namespace sorvane::updater::test
