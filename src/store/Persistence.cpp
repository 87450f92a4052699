#include "store/Persistence.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "filter/Dnsbl.h"
#include "filter/Rules.h"
#include "store/ConfigFile.h"
#include "store/ListFiles.h"
#include "store/UiSettings.h"

namespace sorvane::store {
namespace {

const char* const kConfigMissing =
    "Error: Configuration File Not Found. Using Defaults. Filtering will not be enabled.";
// What every save writes beside sorvane.cfg: a folder that holds none of
// them has never been used.
constexpr const char* kSavedBeside[] = {kSettingsFileName, "friend.dat", "contacts.dat", "whitelist.dat",
                                        "reject.dat",      "checksum.dat", "URL.dat",   "Status.dat"};

bool NeverUsed() {
  std::error_code ignored;
  for (const char* name : kSavedBeside)
    if (std::filesystem::exists(name, ignored)) return false;
  return true;
}

// Discards everything LoadAll fills.
void ClearAll(Persistence& p) {
  model::ListStore& store = p.store;
  store.ClearMessages();
  store.ClearAccounts();
  filter::ClearDnsblServers(store);
  filter::ClearDictionaries(p.dictionaries);
  store.ClearAddressLists();
  store.ClearChecksums();
  store.ClearStatus();
  filter::ClearRules(store);
  store.ipStats.clear();
  p.config = AppConfig{};
}

// Reads sorvane.cfg; false after an allocation failure. `missing` tells
// whether there was none (a first start).
bool LoadConfig(Persistence& p, bool& missing) {
  std::string bytes;
  if (const int error = ReadWholeFile(kConfigFileName, bytes); error != 0) {
    if (error == ENOENT && NeverUsed()) {
      // The first use of a new data folder: the defaults are what the user
      // expects, and the file is written with them at once, silently.
      missing = true;
      WriteFileAtomically(kConfigFileName, FormatConfigFile(p.config, CurrentConfigLists(p.store, p.dictionaries)));
      return true;
    }
    // A configuration that existed is gone, or cannot be read.
    missing = error == ENOENT;
    if (error != ENOENT) p.config.unreadableFiles.insert(kConfigFileName);
    p.errors.ReportError(kConfigMissing, 0);
    return true;
  }
  try {
    ConfigFileLists lists;
    ReadConfigFile(bytes, p.config, lists);
    for (const DnsblZoneLine& server : lists.dnsblServers)
      filter::AddDnsblServer(p.store, server.zone, server.enabled ? 1 : 0);
    for (const std::string& name : lists.inactiveDictionaries) p.dictionaries.Deactivate(name);
    p.store.accounts = std::move(lists.accounts);
  } catch (const std::bad_alloc&) {
    p.errors.ShowAppMessage("Allocation Error\nQuitting.", "Error", common::BoxButtons::Ok);
    return false;
  }
  return true;
}

}  // namespace

ConfigFileLists CurrentConfigLists(const model::ListStore& store, const filter::DictionarySet& dictionaries) {
  ConfigFileLists lists;
  for (const model::DnsblServer& server : store.dnsblServers)
    lists.dnsblServers.push_back({server.zone, server.enabled != 0});
  for (const model::Dictionary& dictionary : dictionaries.dictionaries())
    if (dictionary.active == 0) lists.inactiveDictionaries.push_back(dictionary.name);
  lists.accounts = store.accounts;
  return lists;
}

namespace {
PasswordVault* processVault = nullptr;
}  // namespace

void UsePasswordVault(PasswordVault* vault) { processVault = vault; }
PasswordVault* ProcessPasswordVault() { return processVault; }

std::string AccountPasswordKey(const model::MailAccount& account) {
  return "pop3:" + account.user + "@" + account.server;
}

std::string SmtpPasswordKey(const AppConfig& config) { return "smtp:" + config.authLogin + "@" + config.smtpServer; }

namespace {

// The vault keys the accounts and the SMTP login use, whether or not their
// password is known now (a vault that did not answer at LoadAll leaves it
// empty, and its password must stay). Under the store lock.
std::set<std::string> PasswordKeysInUse(const model::ListStore& store, const AppConfig& config) {
  std::set<std::string> keys;
  for (const model::MailAccount& account : store.accounts) keys.insert(AccountPasswordKey(account));
  if (!config.authLogin.empty() || !config.authPasswd.empty()) keys.insert(SmtpPasswordKey(config));
  return keys;
}

// The empty passwords filled from the vault (the store lock not held).
void ReadPasswords(Persistence& p) {
  std::vector<std::pair<size_t, std::string>> wanted;
  std::optional<std::string> smtpKey;
  {
    auto lock = p.store.Lock();
    for (size_t i = 0; i < p.store.accounts.size(); ++i)
      if (p.store.accounts[i].password.empty()) wanted.emplace_back(i, AccountPasswordKey(p.store.accounts[i]));
    if (p.config.authPasswd.empty() && !p.config.authLogin.empty()) smtpKey = SmtpPasswordKey(p.config);
  }
  std::vector<std::pair<size_t, std::string>> found;
  for (const auto& [index, key] : wanted)
    if (std::optional<std::string> password = p.vault->Read(key)) found.emplace_back(index, *password);
  std::optional<std::string> smtp = smtpKey ? p.vault->Read(*smtpKey) : std::nullopt;
  auto lock = p.store.Lock();
  p.config.passwordKeys = PasswordKeysInUse(p.store, p.config);
  for (const auto& [index, password] : found)
    if (index < p.store.accounts.size()) p.store.accounts[index].password = password;
  if (smtp) p.config.authPasswd = *smtp;
}

// The passwords moved into the vault: the keys it now keeps (the store lock
// not held).
std::set<std::string> WritePasswords(Persistence& p) {
  std::vector<std::pair<std::string, std::string>> passwords;
  {
    auto lock = p.store.Lock();
    for (const model::MailAccount& account : p.store.accounts)
      if (!account.password.empty()) passwords.emplace_back(AccountPasswordKey(account), account.password);
    if (!p.config.authPasswd.empty()) passwords.emplace_back(SmtpPasswordKey(p.config), p.config.authPasswd);
  }
  std::set<std::string> kept;
  for (const auto& [key, password] : passwords)
    if (p.vault->Write(key, password)) kept.insert(key);
  return kept;
}

// Everything but the vault's passwords, under the store lock.
int LoadFiles(Persistence& p) {
  // Asking the desktop runs a program: not while the store is locked.
  const std::optional<std::string> mailClient = p.findMailClient ? p.findMailClient() : std::nullopt;

  auto lock = p.store.Lock();
  p.store.isLoading = true;
  ClearAll(p);

  filter::LoadDictionaries(p.dictionaries, p.errors, p.dictionaryFolder);

  if (mailClient) p.config.defaultMailClient = *mailClient;
  if (const int error = LoadSettings(p.config, p.errors); error != 0 && error != ENOENT)
    p.config.unreadableFiles.insert(kSettingsFileName);

  bool firstStart = false;
  if (!LoadConfig(p, firstStart)) {
    p.store.isLoading = false;
    return 0;
  }

  const std::set<std::string> unreadable = LoadListFiles(p.store, p.errors, p.pump);
  p.config.unreadableFiles.insert(unreadable.begin(), unreadable.end());
  if (p.learning != nullptr) {
    p.learning->Load(p.errors, firstStart);
    p.learning->filter.enabled = p.config.learningFilter != 0;
  }
  p.store.isLoading = false;
  return 1;
}

}  // namespace

int LoadAll(Persistence& p) {
  if (LoadFiles(p) != 1) return 0;
  if (p.vault != nullptr) ReadPasswords(p);
  return 1;
}

namespace {

// Every file, under the store lock; the passwords in `inVault` stay out of
// sorvane.cfg. Returns the vault keys sorvane.cfg named before and no longer does.
std::vector<std::string> SaveFiles(Persistence& p, const std::set<std::string>& inVault) {
  auto lock = p.store.Lock();
  if (p.config.unreadableFiles.count(kSettingsFileName) == 0)
    SaveSettings(p.config, p.errors, kSettingsFileName, p.beforeReplace);

  const bool keepConfig = p.config.unreadableFiles.count(kConfigFileName) != 0;
  AppConfig config = p.config;
  if (inVault.count(SmtpPasswordKey(config)) != 0) config.authPasswd.clear();
  ConfigFileLists lists = CurrentConfigLists(p.store, p.dictionaries);
  for (model::MailAccount& account : lists.accounts)
    if (inVault.count(AccountPasswordKey(account)) != 0) account.password.clear();
  std::vector<std::string> unused;
  if (keepConfig || WriteFileAtomically(kConfigFileName, FormatConfigFile(config, lists), p.beforeReplace) != 0) {
    p.errors.ShowAppMessage("Error Saving Configuration", "Error", common::BoxButtons::Ok);
  } else {
    std::set<std::string> inUse = PasswordKeysInUse(p.store, p.config);
    std::set_difference(p.config.passwordKeys.begin(), p.config.passwordKeys.end(), inUse.begin(), inUse.end(),
                        std::back_inserter(unused));
    p.config.passwordKeys = std::move(inUse);
  }

  SaveListFiles(p.store, p.errors, p.config.unreadableFiles, p.beforeReplace);
  if (p.learning != nullptr && !p.learning->Save())
    p.errors.ShowAppMessage("Error Saving Learning Database", "Error", common::BoxButtons::Ok);
  return unused;
}

}  // namespace

void SaveAll(Persistence& p) {
  const std::set<std::string> inVault = p.vault != nullptr ? WritePasswords(p) : std::set<std::string>();
  const std::vector<std::string> unused = SaveFiles(p, inVault);
  if (p.vault != nullptr)
    for (const std::string& key : unused) p.vault->Remove(key);
}

}  // namespace sorvane::store
