#pragma once

#include <optional>
#include <string>

#include "cli/CommandContext.h"
#include "cli/ConsoleUi.h"
#include "common/ErrorReporter.h"
#include "filter/DictionarySet.h"
#include "model/ListStore.h"
#include "store/AppConfig.h"
#include "store/LearningStore.h"

namespace sorvane::cli {

// What the command line's configuration, classify and learn commands work
// on: the store, the settings, the dictionaries and the learning filter,
// loaded from the current folder (the data folder) as at start-up and saved
// as at exit.
class ConsoleStore {
 public:
  // Dictionaries are read from `dictionaryFolder` (empty: the data folder).
  ConsoleStore(common::ErrorReporter& errors, std::string dictionaryFolder);

  // LoadAll; false after an allocation failure.
  bool Load();
  // SaveAll; false when a file could not be written (each failure has been
  // reported).
  bool Save();

  model::ListStore store;
  store::AppConfig config;
  filter::DictionarySet dictionaries;
  store::LearningStore learning;

 private:
  // Passes everything on and counts the reported errors and the boxes
  // titled "Error" (files that could not be read or written).
  class NotingReporter : public common::ErrorReporter {
   public:
    explicit NotingReporter(common::ErrorReporter& to) : to_(to) {}
    std::string ReportError(const std::string& message, int code, const std::string& detail) override {
      ++failures;
      return to_.ReportError(message, code, detail);
    }
    common::BoxAnswer ShowAppMessage(const std::string& text, const std::string& caption,
                                     common::BoxKind kind) override;
    int failures = 0;

   private:
    common::ErrorReporter& to_;
  };

  NotingReporter errors_;
  std::string dictionaryFolder_;
};

// A command's data folder: entered (EnterCommandFolder) and loaded as at
// start-up, with its errors on stderr and in ErrorLog.txt.
class CommandStore {
 public:
  explicit CommandStore(const CommandContext& context) : context_(context), ui_(false) {}

  // Enters the data folder and loads it; false after naming the problem.
  bool Load(FolderUse use);
  // Only after Load() returned true.
  ConsoleStore& data() { return *data_; }
  // Where the command's errors go.
  ConsoleUi& ui() { return ui_; }
  // Saves as at exit: kExitOk, or kExitFailed when a file was not written.
  int Save();

 private:
  const CommandContext& context_;
  ConsoleUi ui_;
  std::optional<ConsoleStore> data_;
};

}  // namespace sorvane::cli
