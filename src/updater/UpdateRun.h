#pragma once

#include <string>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

// What the update check is doing.
enum class UpdateMode {
  kReadHttp,      // reading the listing
  kRetrieveFile,  // downloading one file
  kVerifyPass,    // checking the downloads, no connection
};

// The state one update check shares with its sockets.
struct UpdateRun {
  bool cancel = false;      // Cancel pressed, or a connection failed
  bool endSeen = false;     // the listing's "<END>" arrived
  std::string statusText;   // the last connection error, shown when cancelled
  UpdateFileList records;   // most recently read first
};

// Names in the program folder.
inline constexpr const char* kHoldingFolder = "holding";
inline constexpr const char* kDownloadSuffix = ".bin";
inline constexpr const char* kMarkerFile = "updatefiles";
inline constexpr const char* kMarkerText = "Update";
inline constexpr const char* kConfigFile = "Updater.cfg";
inline constexpr const char* kLogFile = "Updater.log";

}  // namespace sorvane::updater
