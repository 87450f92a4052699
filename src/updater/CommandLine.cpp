/*
 * Turns the updater's arguments into UpdaterFlags by comparing each one with three keywords.
 */
#include "updater/CommandLine.h"

#include "common/TextUtil.h"

namespace sorvane::updater {

UpdaterFlags ParseCommandLine(const std::vector<std::string>& arguments) {
  UpdaterFlags flags;
  for (const std::string& argument : arguments) {
    std::string word = argument;
    // Only one leading dash or slash is dropped, so "--verbose" becomes "-VERBOSE" and matches
    // nothing.
    if (!word.empty() && (word.front() == '-' || word.front() == '/')) word.erase(0, 1);
    word = common::ToUpper(word);
    if (word == "VERBOSE") flags.verbose = true;
    if (word == "LOADINSTALL") flags.loadInstall = true;
    if (word == "SELFUPDATE") flags.selfUpdate = true;
  }
  return flags;
}

}  // namespace sorvane::updater
