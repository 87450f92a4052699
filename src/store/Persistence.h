#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/ErrorReporter.h"
#include "filter/DictionarySet.h"
#include "model/ListStore.h"
#include "store/AddressFile.h"
#include "store/AppConfig.h"
#include "store/ConfigFile.h"
#include "store/FileIo.h"
#include "store/LearningStore.h"
#include "store/PasswordVault.h"

namespace sorvane::store {

// What LoadAll and SaveAll work on; the application owns all of it. The
// files are the bare names of the current folder (the data folder).
struct Persistence {
  Persistence(model::ListStore& store, AppConfig& config, filter::DictionarySet& dictionaries,
              common::ErrorReporter& errors)
      : store(store), config(config), dictionaries(dictionaries), errors(errors) {}

  model::ListStore& store;
  AppConfig& config;
  filter::DictionarySet& dictionaries;
  common::ErrorReporter& errors;
  // Finds the command of the desktop's mail program; may be empty.
  std::function<std::optional<std::string>()> findMailClient;
  // The folder of "dictionary.dat" and its word files; empty: the current one.
  std::string dictionaryFolder;
  // Keeps a user interface alive during long reads; may be empty.
  Pump pump;
  // Runs before each file replaces its old version; for tests.
  BeforeReplace beforeReplace;
  // The learning filter and its database; null: not loaded or saved.
  LearningStore* learning = nullptr;
  // Where the passwords are kept instead of sorvane.cfg; null: in the file.
  PasswordVault* vault = ProcessPasswordVault();
};

// Loads everything at start-up, from an empty state: the dictionaries, the
// desktop's mail program and the settings file, sorvane.cfg (the settings,
// DNSBL zones, inactive dictionaries and accounts), the list files, then the
// learning filter's database (switched on or off as sorvane.cfg says). The
// store's `isLoading` is set meanwhile. In a folder never used before (no
// sorvane.cfg, settings file or list file) sorvane.cfg is written with the
// defaults, silently; a missing sorvane.cfg beside the other files is
// reported ("Error: Configuration File Not Found. ...") and the defaults
// stay. Returns
// 1 when it ran to the end, 0 after an allocation failure ("Allocation
// Error", no list file read). Takes the store lock.
int LoadAll(Persistence& persistence);

// With a vault, LoadAll then fills every empty password (an account's, the
// SMTP one) from the vault, and SaveAll first moves every password into the
// vault and leaves the fields of those it kept empty in sorvane.cfg; once
// sorvane.cfg is written it removes from the vault the passwords of the
// accounts and the SMTP login it no longer names (deleted or renamed since
// the last LoadAll or SaveAll). Both ask the vault without the store lock.
//
// Saves everything: the settings file, sorvane.cfg, the list files, each
// replaced whole, then what the learning filter learned. Every failure is reported and the next file tried. A
// file that existed but could not be read at LoadAll (the config's
// `unreadableFiles`) is not replaced: it is reported as not saved. Takes the
// store lock.
void SaveAll(Persistence& persistence);

// The sections of sorvane.cfg as the application holds them now.
ConfigFileLists CurrentConfigLists(const model::ListStore& store, const filter::DictionarySet& dictionaries);

}  // namespace sorvane::store
