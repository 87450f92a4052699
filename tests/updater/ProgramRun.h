#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::updater::test {

struct ProgramRun {
  bool finished = false;  // ended on its own before the deadline
  int exitCode = -1;
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs a program in `folder` and waits for it to end (killed at the
// deadline). The environment names no display, so a program that opened a
// window would fail to start.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, std::chrono::milliseconds deadline);

// True while some process runs the executable at `path`.
bool ProgramRunning(const std::filesystem::path& path);

}  // namespace sorvane::updater::test
