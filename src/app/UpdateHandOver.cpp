/*
 * Decides at exit whether downloaded update files wait to be installed and, if so, replaces this
 * process with the updater. HandOverToUpdater checks the current folder with UpdatePending, tells
 * the user, flushes output and calls execv. UpdaterBesideThisProgram builds the updater's path
 * from the /proc/self/exe link.
 */
#include "app/UpdateHandOver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "common/TextUtil.h"

namespace sorvane::app {

namespace {
constexpr const char* kMarker = "updatefiles";
constexpr const char* kUpdaterName = "updater";
}  // namespace

bool UpdatePending(const std::filesystem::path& folder) {
  std::error_code error;
  // Any error while opening or advancing the listing ends the scan with false instead of throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (common::EqualsNoCase(it->path().filename().string(), kMarker) && it->is_regular_file(error)) return true;
  }
  return false;
}

bool HandOverToUpdater(const std::string& updaterPath, common::ErrorReporter& reporter) {
  if (!UpdatePending(".")) return false;
  reporter.ShowAppMessage("Updating Files", "Message", common::BoxButtons::Ok);
  // Whatever waits in the output buffers would be lost with this process image.
  std::cout.flush();
  std::fflush(nullptr);
  char* const arguments[] = {const_cast<char*>(updaterPath.c_str()), nullptr};
  ::execv(updaterPath.c_str(), arguments);
  // execv returns only on failure, so errno here holds why the updater could not start.
  reporter.ReportError("Unable to start '" + updaterPath + "'", errno);
  return false;
}

std::string UpdaterBesideThisProgram() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without the link, only the bare name is returned, which execv looks up in the current folder.
  if (error) return kUpdaterName;
  return (self.parent_path() / kUpdaterName).string();
}

}  // namespace sorvane::app
