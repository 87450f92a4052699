/*
 * Prepares the program's starting state for the UI tests. WriteProgramDataFolder saves the given
 * accounts and a config with the exit question off, after the caller's change, using no
 * dictionaries. TestProgramOptions points the desktop program at that folder with its test
 * settings.
 */
#include "ui/ProgramTestData.h"

#include "filter/DictionarySet.h"
#include "store/Persistence.h"

namespace sorvane::test {

void WriteProgramDataFolder(const std::filesystem::path& folder, const std::vector<model::MailAccount>& accounts,
                            common::ErrorReporter& errors, const DataFolderChange& more) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // SaveAll is given no folder, so the data folder is made the current folder while it runs and
  // the previous one is put back afterwards.
  std::filesystem::current_path(folder);
  model::ListStore store;
  store.accounts = accounts;
  store::AppConfig config;
  config.doNotShowExit = 1;
  if (more) more(store, config);
  filter::DictionarySet noDictionaries;
  store::Persistence files(store, config, noDictionaries, errors);
  store::SaveAll(files);
  std::filesystem::current_path(previous);
}

ui::ProgramOptions TestProgramOptions(const std::filesystem::path& folder) {
  using std::chrono::milliseconds;
  ui::ProgramOptions options;
  options.dataFolder = folder.string();
  options.installedDictionaries = SORVANE_DATA_DIR;
  options.engine.classifierPauses = {milliseconds(0), milliseconds(0), milliseconds(10)};
  options.engine.findMailClient = nullptr;
  options.useTray = false;
  options.handleSignals = false;
  return options;
}

}  // namespace sorvane::test
