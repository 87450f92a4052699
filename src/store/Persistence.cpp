#include "store/Persistence.h"

#include <cerrno>
#include <filesystem>
#include <new>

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
    p.errors.ShowAppMessage("Allocation Error\nQuitting.", "Error", 0);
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

int LoadAll(Persistence& p) {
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

void SaveAll(Persistence& p) {
  auto lock = p.store.Lock();
  if (p.config.unreadableFiles.count(kSettingsFileName) == 0)
    SaveSettings(p.config, p.errors, kSettingsFileName, p.beforeReplace);

  const bool keepConfig = p.config.unreadableFiles.count(kConfigFileName) != 0;
  if (keepConfig ||
      WriteFileAtomically(kConfigFileName, FormatConfigFile(p.config, CurrentConfigLists(p.store, p.dictionaries)),
                          p.beforeReplace) != 0) {
    p.errors.ShowAppMessage("Error Saving Configuration", "Error", 0);
  }

  SaveListFiles(p.store, p.errors, p.config.unreadableFiles, p.beforeReplace);
  if (p.learning != nullptr && !p.learning->Save())
    p.errors.ShowAppMessage("Error Saving Learning Database", "Error", 0);
}

}  // namespace sorvane::store
