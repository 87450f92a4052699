/*
 * Loads and saves a data folder through store::Persistence, passing every reported error through a
 * counting reporter so that Save can tell whether a write failed. CommandStore first enters the
 * command's folder and points the error log there, then builds and loads the ConsoleStore.
 */
#include "cli/ConsoleStore.h"

#include "cli/ExitCodes.h"
#include "store/ErrorLog.h"
#include "store/Persistence.h"

namespace sorvane::cli {

common::BoxAnswer ConsoleStore::NotingReporter::ShowAppMessage(const std::string& text, const std::string& caption,
                                                               common::BoxKind kind) {
  // Only the caption "Error" is counted here; boxes with any other caption are passed on
  // uncounted.
  if (caption == "Error") ++failures;
  return to_.ShowAppMessage(text, caption, kind);
}

ConsoleStore::ConsoleStore(common::ErrorReporter& errors, std::string dictionaryFolder)
    : errors_(errors), dictionaryFolder_(std::move(dictionaryFolder)) {}

bool ConsoleStore::Load() {
  store::Persistence persistence(store, config, dictionaries, errors_);
  persistence.dictionaryFolder = dictionaryFolder_;
  persistence.learning = &learning;
  // LoadAll signals success only with exactly 1; any other value counts as failure.
  return store::LoadAll(persistence) == 1;
}

bool ConsoleStore::Save() {
  store::Persistence persistence(store, config, dictionaries, errors_);
  persistence.dictionaryFolder = dictionaryFolder_;
  persistence.learning = &learning;
  // Save fails when the failure count grew during SaveAll; SaveAll's own return value is not
  // consulted.
  const int before = errors_.failures;
  store::SaveAll(persistence);
  return errors_.failures == before;
}

bool CommandStore::Load(FolderUse use) {
  std::string dictionaries;
  if (!EnterCommandFolder(context_, use, dictionaries)) return false;
  // A relative name, so the log lands in the folder just entered; it is set before the data is
  // built, so load errors are logged too.
  ui_.LogErrorsTo(store::kErrorLogFileName);
  data_.emplace(ui_, dictionaries);
  return data_->Load();
}

int CommandStore::Save() { return data_->Save() ? kExitOk : kExitFailed; }

}  // namespace sorvane::cli
