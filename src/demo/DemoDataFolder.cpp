/*
 * Builds a first-start data folder in the current working directory. It fills an in-memory store
 * with one demo account and saves it with SaveAll. Errors go to a reporter that shows nothing.
 * Success is judged afterwards by whether the config file exists.
 */
#include "demo/DemoDataFolder.h"

#include <filesystem>

#include "common/ErrorReporter.h"
#include "filter/DictionarySet.h"
#include "store/ConfigFile.h"
#include "store/LearningStore.h"
#include "store/Persistence.h"

namespace sorvane::demo {
namespace {

// A fresh folder has nothing to report; a failed write shows as a missing file.
class Quiet : public common::ErrorReporter {
 public:
  // Hands the message back unchanged without showing it; every message box answers Ok.
  std::string ReportError(const std::string& message, int, const std::string&) override { return message; }
  common::BoxAnswer ShowAppMessage(const std::string&, const std::string&, common::BoxKind) override {
    return common::BoxAnswer::Ok;
  }
};

}  // namespace

bool WriteDemoDataFolder(const std::string& serverText) {
  model::ListStore store;
  store.accounts.push_back({"demo@example.org", "Demo", kDemoUser, serverText, kDemoPassword});
  store::AppConfig config;
  filter::DictionarySet noDictionaries;
  Quiet quiet;
  store::LearningStore learning;
  learning.Load(quiet, /*firstStart=*/true);
  store::Persistence files(store, config, noDictionaries, quiet);
  files.learning = &learning;
  store::SaveAll(files);
  std::error_code error;
  // SaveAll returns nothing here, so the file itself is checked; a filesystem error counts as a
  // missing file.
  return std::filesystem::exists(store::kConfigFileName, error);
}

}  // namespace sorvane::demo
