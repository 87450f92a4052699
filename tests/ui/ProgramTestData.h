#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "common/ErrorReporter.h"
#include "model/ListStore.h"
#include "model/MailAccount.h"
#include "store/AppConfig.h"
#include "ui/DesktopProgram.h"

namespace sorvane::test {

// Changes a test makes to the data folder before it is written.
using DataFolderChange = std::function<void(model::ListStore&, store::AppConfig&)>;

// Writes the files of a data folder into `folder` as a first start would
// find them: `accounts`, the exit question switched off, then `more`. The
// current folder stays what it was.
void WriteProgramDataFolder(const std::filesystem::path& folder, const std::vector<model::MailAccount>& accounts,
                            common::ErrorReporter& errors, const DataFolderChange& more = {});

// The desktop program on `folder` as the tests run it: the installation's
// dictionaries, no pauses in classifying, no tray, no signal handlers and no
// search for the desktop's mail program.
ui::ProgramOptions TestProgramOptions(const std::filesystem::path& folder);

}  // namespace sorvane::test
