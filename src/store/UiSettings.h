#pragma once

#include <string>

#include "common/ErrorReporter.h"
#include "store/AppConfig.h"
#include "store/FileIo.h"
#include "store/SettingsFile.h"

namespace sorvane::store {

// Takes the values of the settings file into `config`, with the program's
// checks: a saved window smaller than 300 x 200 is not used, the tutorial is
// offered on the first three starts only ("Tutorial" 99 afterwards), column
// widths of the older layout (second entry not 0) move up one place, and a
// missing "NotifySound" means "notify.wav" while an empty one means none. A
// value that is missing or too long for its field keeps the field as it is.
void ApplySettings(const SettingsFile& file, AppConfig& config);

// Puts every value into `file`. The first two column widths become 0 first
// (those columns always take their built-in widths).
void StoreSettings(AppConfig& config, SettingsFile& file);

// The settings part of LoadAll: reads the file at `path` into `config`.
// Without a file (first start) the defaults stay and nothing is said; a file
// we may not read, or any other failure, is reported and skipped. Returns
// 0, or the error number of the file (ENOENT when there is none).
int LoadSettings(AppConfig& config, common::ErrorReporter& errors, const std::string& path = kSettingsFileName);

// The settings part of SaveAll: writes every value to `path`. A failure is
// reported as the loader reports one and leaves the old file as it was.
// Returns whether the file was written.
bool SaveSettings(AppConfig& config, common::ErrorReporter& errors, const std::string& path = kSettingsFileName,
                  const BeforeReplace& beforeReplace = {});

}  // namespace sorvane::store
