#pragma once

#include <optional>
#include <string>

#include "model/MailAccount.h"
#include "store/AppConfig.h"

namespace sorvane::store {

// A safer place than sorvane.cfg for the passwords (the desktop's keyring).
// A password kept there leaves its field in sorvane.cfg empty; without a
// vault, or when it fails, the field keeps the scrambled password as ever.
// Called without the store lock held (a vault may wait for another process).
class PasswordVault {
 public:
  virtual ~PasswordVault() = default;
  // The password kept under `key`; none when there is none or the vault
  // cannot be asked.
  virtual std::optional<std::string> Read(const std::string& key) = 0;
  // Keeps the password under `key`; false when it could not.
  virtual bool Write(const std::string& key, const std::string& password) = 0;
  // Removes the password kept under `key`; false when it could not be asked.
  virtual bool Remove(const std::string& key) = 0;
};

// The vault of this process, which every Persistence starts with; the
// programs set it once at start-up (null, the default: passwords stay in
// the file).
void UsePasswordVault(PasswordVault* vault);
PasswordVault* ProcessPasswordVault();

// Whose password it is: "pop3:user@server" for an account,
// "smtp:login@server" for the SMTP authentication.
std::string AccountPasswordKey(const model::MailAccount& account);
std::string SmtpPasswordKey(const AppConfig& config);

}  // namespace sorvane::store
