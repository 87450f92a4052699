#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <optional>
#include <string>

namespace sorvane::updater {

// One "<FILE:" line of the update server's listing.
struct UpdateFileRecord {
  std::string name;                 // plain file name in the program folder
  std::int32_t size = 0;            // expected length in bytes
  std::optional<std::time_t> date;  // expected modification time; none when the text did not parse
  std::string downloadPath;         // server path the file is fetched from
  bool requested = false;           // a download was started in this run
  std::uint32_t bytesReceived = 0;  // during a download
  std::int32_t checksum = 0;        // expected FileChecksum value
  std::string sha256;               // expected SHA-256 (64 lower-case hex digits); empty when not listed
};

// The records of one listing, most recently read first (the reverse of the
// listing's order). A list, so a record being downloaded keeps its address.
using UpdateFileList = std::list<UpdateFileRecord>;

}  // namespace sorvane::updater
