/*
 * Reads the updater's config, whose first two lines are the host line and the listing's path, and
 * splits a host line into host and port. A host line that contains a scheme, or that
 * ParseServerAddress rejects, yields nullopt.
 */
#include "updater/UpdaterConfig.h"

#include <array>
#include <cstdio>
#include <memory>

#include "common/ServerAddress.h"
#include "common/TextUtil.h"

namespace sorvane::updater {

namespace {
constexpr int kLineBuffer = 1024;
}  // namespace

UpdaterConfig ReadUpdaterConfig(const std::filesystem::path& file) {
  UpdaterConfig config;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  // A missing or unreadable file returns both fields empty.
  if (!in) return config;
  std::array<char, kLineBuffer> line{};
  // If the first fgets hits end of file, the second one does too, so both fields stay empty.
  if (std::fgets(line.data(), kLineBuffer, in.get())) config.host = common::Trimmed(line.data());
  if (std::fgets(line.data(), kLineBuffer, in.get())) config.path = common::Trimmed(line.data());
  return config;
}

std::optional<UpdateServer> ParseUpdateServer(std::string_view hostLine) {
  // Only a plain host line: no scheme is accepted.
  if (hostLine.find("://") != std::string_view::npos) return std::nullopt;
  static constexpr common::ServerScheme kPlainOnly{"", "", kDefaultUpdatePort, 0, 0};
  std::optional<common::ServerAddress> address = common::ParseServerAddress(hostLine, kPlainOnly);
  if (!address) return std::nullopt;
  return UpdateServer{address->host, address->port};
}

}  // namespace sorvane::updater
