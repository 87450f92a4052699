#pragma once

#include <string>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

// What the update check is doing.
enum class UpdateMode {
  kReadHttp,       // reading the listing
  kReadSignature,  // reading the listing's signature
  kRetrieveFile,   // downloading one file
  kVerifyPass,     // checking the downloads, no connection
};

// The state one update check shares with its sockets.
struct UpdateRun {
  bool cancel = false;     // Cancel pressed, or a connection failed
  bool endSeen = false;    // the verified listing has its "<END>" line
  std::string statusText;  // the last connection error, shown when cancelled
  std::string listing;     // the listing's bytes as received, up to its "<END>" line
  std::string signature;   // the bytes received for the listing's signature
  std::string fault;       // a bound the server broke: the message that ends the check
  UpdateFileList records;  // from the verified listing, most recently read first
};

// Names in the program folder.
inline constexpr const char* kHoldingFolder = "holding";
inline constexpr const char* kDownloadSuffix = ".bin";
inline constexpr const char* kMarkerFile = "updatefiles";
inline constexpr const char* kMarkerText = "Update";
inline constexpr const char* kConfigFile = "Updater.cfg";
inline constexpr const char* kLogFile = "Updater.log";
inline constexpr const char* kKeyFile = "Updater.key";
// The listing's signature is served at the listing's path with this added.
inline constexpr const char* kSignatureSuffix = ".sig";

}  // namespace sorvane::updater
