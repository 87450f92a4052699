/*
 * Prepares the quarantine and attachment folders at start-up and clears expired quarantine
 * entries. FolderReady tells an existing folder, a missing path and anything else apart. It makes
 * an existing folder private, and creates a missing one after asking when the texts carry a
 * question. PrepareFolders repeats both checks through the options dialog until they pass or the
 * dialog is left.
 */
#include "app/StartupFolders.h"

#include <filesystem>
#include <string>

#include "common/BoxKind.h"
#include "common/PrivateFiles.h"
#include "mail/QuarantineStore.h"
#include "mail/SaveAttachment.h"
#include "model/ListDate.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

enum class FolderState { Folder, Missing, NotAFolder };

// A status error other than not-found, such as a permission error, counts as NotAFolder rather
// than Missing.
FolderState StateOf(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return FolderState::Missing;
  return fs::is_directory(status) ? FolderState::Folder : FolderState::NotAFolder;
}

void ShowError(UserInterface& ui, const std::string& text) { ui.ShowAppMessage(text, "Error", common::BoxButtons::Ok); }

// What the checks of one folder say.
struct FolderTexts {
  const char* notAFolder;
  const char* createQuestion;  // null: created without asking
  const char* refused;
  const char* createFailed;
};

constexpr FolderTexts kQuarantineTexts{
    "Quarantine Path is not a valid directory.\nPlease specify a valid folder, or turn off quarantine.",
    "Quarantine Directory does not exist.\nCreate?",
    "Quarantine Path is not a valid directory. \nPlease specify a valid folder, or turn off quarantine.",
    "Error Creating Quarantine Directory"};
// The attachment folder is created without asking, so its refused text is never used.
constexpr FolderTexts kAttachmentTexts{"Attachment Path is not a valid directory", nullptr, nullptr,
                                       "Error Creating Attachment Directory"};

// The folder exists, or was created (after asking, when `texts` ask).
bool FolderReady(const std::string& path, const FolderTexts& texts, UserInterface& ui) {
  switch (StateOf(path)) {
    case FolderState::Folder:
      // Mail is kept there: closed to others when an older version left it open.
      common::MakeFolderPrivate(path);
      return true;
    case FolderState::NotAFolder:
      ShowError(ui, texts.notAFolder);
      return false;
    case FolderState::Missing:
      break;
  }
  // Any answer other than Yes shows the refused text, and no folder is made.
  if (texts.createQuestion != nullptr &&
      ui.ShowAppMessage(texts.createQuestion, "Error", common::BoxButtons::YesNo) != common::BoxAnswer::Yes) {
    ShowError(ui, texts.refused);
    return false;
  }
  // One level only: a missing parent is not created.
  if (common::CreatePrivateFolder(path)) return true;
  ShowError(ui, texts.createFailed);
  return false;
}

bool QuarantineFolderReady(const std::string& path, UserInterface& ui) {
  if (path.empty()) {
    ShowError(ui, "Quarantine Path not specified");
    return false;
  }
  FolderTexts texts = kQuarantineTexts;
  // Compares against the path of a default-constructed config, so only the program's own default
  // is created without asking.
  if (path == store::AppConfig().quarantinePath) texts.createQuestion = nullptr;  // the program's own default
  return FolderReady(path, texts, ui);
}

}  // namespace

bool PrepareFolders(const store::AppConfig& config, UserInterface& ui) {
  for (;;) {
    // Because of &&, the attachment folder is checked only once the quarantine folder is ready or
    // quarantining is off.
    const bool quarantineReady = config.quarantine == 0 || QuarantineFolderReady(config.quarantinePath, ui);
    if (quarantineReady && FolderReady(mail::kAttachFolder, kAttachmentTexts, ui)) return true;
    // When the user leaves the options dialog without a change, the loop ends and reports whether
    // the quarantine folder at least is usable.
    if (!ui.EditOptions()) return quarantineReady;
  }
}

void PurgeExpiredQuarantine(const store::AppConfig& config) {
  // Purging is skipped unless the path names an existing folder, so a missing quarantine folder is
  // never created here.
  if (config.quarantinePath.empty() || StateOf(config.quarantinePath) != FolderState::Folder) return;
  mail::QuarantineStore quarantine(config.quarantinePath);
  quarantine.PurgeQuarantine(config.quarantineDays, model::NowLocal());
  quarantine.RemoveAbandonedCopies(std::filesystem::file_time_type::clock::now());
}

}  // namespace sorvane::app
