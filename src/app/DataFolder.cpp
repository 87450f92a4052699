/*
 * Picks the data folder in order of precedence, creates it private, and makes it the process's
 * current folder. Every filesystem call uses the error_code overloads, so failures come back as
 * text in `error` and not as exceptions.
 */
#include "app/DataFolder.h"

#include <cstdlib>
#include <filesystem>

#include "common/PrivateFiles.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

fs::path DefaultFolder() {
  if (const char* env = std::getenv("SORVANE_DATA_DIR"); env != nullptr && *env != '\0') return env;
  std::error_code error;
  // On Linux, /proc/self/exe links to the running executable; if reading it fails, `error` is set
  // and the portable check is skipped.
  fs::path program = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (!error && fs::exists(program / "sorvane.cfg", error)) return program;
  // A relative XDG_DATA_HOME is ignored, since the XDG base directory rules accept only absolute
  // paths.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return fs::path(xdg) / "sorvane-voravovi";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/sorvane-voravovi";
}

}  // namespace

std::string EnterDataFolder(const std::string& given, std::string& error) {
  const fs::path folder = given.empty() ? DefaultFolder() : fs::path(given);
  std::error_code code;
  // It holds mail and passwords: created 0700, and closed to others when an
  // older version left it open.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), code);
  common::CreatePrivateFolder(folder.string());
  if (!fs::is_directory(folder, code)) {
    error = "the data folder " + folder.string() + " cannot be used: " +
            (code ? code.message() : std::string("it is not a folder"));
    return {};
  }
  common::MakeFolderPrivate(folder.string());
  fs::current_path(folder, code);
  if (code) {
    error = "cannot enter the data folder " + folder.string() + ": " + code.message();
    return {};
  }
  // Returns the absolute path as the system reports it after the change, not `given` as written.
  return fs::current_path(code).string();
}

}  // namespace sorvane::app
