#include "app/StartupFolders.h"

#include <filesystem>
#include <string>

#include "mail/QuarantineStore.h"
#include "mail/SaveAttachment.h"
#include "model/ListDate.h"
#include "store/MessageBoxView.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultQuarantineFolder = "Quarantine";

enum class FolderState { Folder, Missing, NotAFolder };

FolderState StateOf(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return FolderState::Missing;
  return fs::is_directory(status) ? FolderState::Folder : FolderState::NotAFolder;
}

// One level only: a missing parent is not created.
bool CreateFolder(const std::string& path) {
  std::error_code error;
  fs::create_directory(path, error);
  return StateOf(path) == FolderState::Folder;
}

void ShowError(UserInterface& ui, const std::string& text) { ui.ShowAppMessage(text, "Error", store::kTypeOk); }

bool QuarantineFolderReady(const std::string& path, UserInterface& ui) {
  if (path.empty()) {
    ShowError(ui, "Quarantine Path not specified");
    return false;
  }
  switch (StateOf(path)) {
    case FolderState::Folder:
      return true;
    case FolderState::NotAFolder:
      ShowError(ui, "Quarantine Path is not a valid directory.\nPlease specify a valid folder, or turn off quarantine.");
      return false;
    case FolderState::Missing:
      break;
  }
  if (path != kDefaultQuarantineFolder &&
      ui.ShowAppMessage("Quarantine Directory does not exist.\nCreate?", "Error", store::kTypeYesNo) !=
          store::kAnswerYes) {
    ShowError(ui, "Quarantine Path is not a valid directory. \nPlease specify a valid folder, or turn off quarantine.");
    return false;
  }
  if (CreateFolder(path)) return true;
  ShowError(ui, "Error Creating Quarantine Directory");
  return false;
}

bool AttachmentFolderReady(UserInterface& ui) {
  const std::string path = mail::kAttachFolder;
  switch (StateOf(path)) {
    case FolderState::Folder:
      return true;
    case FolderState::NotAFolder:
      ShowError(ui, "Attachment Path is not a valid directory");
      return false;
    case FolderState::Missing:
      break;
  }
  if (CreateFolder(path)) return true;
  ShowError(ui, "Error Creating Attachment Directory");
  return false;
}

}  // namespace

bool PrepareFolders(const store::AppConfig& config, UserInterface& ui) {
  for (;;) {
    const bool quarantineReady = config.quarantine == 0 || QuarantineFolderReady(config.quarantinePath, ui);
    if (quarantineReady && AttachmentFolderReady(ui)) return true;
    if (!ui.EditOptions()) return quarantineReady;
  }
}

void PurgeExpiredQuarantine(const store::AppConfig& config) {
  if (config.quarantinePath.empty() || StateOf(config.quarantinePath) != FolderState::Folder) return;
  mail::QuarantineStore(config.quarantinePath).PurgeQuarantine(config.quarantineDays, model::NowLocal());
}

}  // namespace sorvane::app
