#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::updater {

inline constexpr int kDefaultUpdatePort = 80;

// "Updater.cfg": the update server's host line and the listing's path.
struct UpdaterConfig {
  std::string host;  // "name" or "name:port"
  std::string path;  // "/..."
};

// Reads the first two lines (at most 1023 characters each, a longer line
// running on into the next one) trimmed at both ends. A missing file leaves
// both empty.
UpdaterConfig ReadUpdaterConfig(const std::filesystem::path& file);

struct UpdateServer {
  std::string host;
  int port = kDefaultUpdatePort;
};

// The host and port of a host line ("name", "name:port", "[v6]:port");
// nullopt when it is empty or malformed.
std::optional<UpdateServer> ParseUpdateServer(std::string_view hostLine);

}  // namespace sorvane::updater
