#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/PasswordVault.h"

namespace sorvane::platform {

// The passwords in the desktop's Secret Service keyring (GNOME Keyring,
// KWallet, KeePassXC ...), under the service "Sorvane Voravovi". Each call
// waits for the keyring, running the calling thread's event loop without
// user input meanwhile. Needs a QCoreApplication.
class Keyring : public store::PasswordVault {
 public:
  // The keyring when the session has one that answers; null otherwise (no
  // session bus, no Secret Service, or no answer in time).
  static std::unique_ptr<Keyring> Open();

  std::optional<std::string> Read(const std::string& key) override;
  bool Write(const std::string& key, const std::string& password) override;
  bool Remove(const std::string& key) override;

 private:
  Keyring() = default;
};

// The keyring opened on first use (a command that needs no password never
// asks for one); without one every Read and Write fails, and the passwords
// stay in sorvane.cfg.
class SessionKeyring : public store::PasswordVault {
 public:
  std::optional<std::string> Read(const std::string& key) override;
  bool Write(const std::string& key, const std::string& password) override;
  bool Remove(const std::string& key) override;

 private:
  store::PasswordVault* Opened();

  bool tried_ = false;
  std::unique_ptr<Keyring> keyring_;
};

}  // namespace sorvane::platform
