/*
 * Runs a program as a child process through QProcess and looks up running executables in /proc.
 * RunProgram sets the working folder, strips the display variables from the environment, then
 * waits up to the deadline. A program still running at the deadline is killed and waited for
 * before its exit code and output are read. ProgramRunning scans the numeric /proc entries and
 * compares each exe link with the path.
 */
#include "updater/ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cctype>

namespace sorvane::updater::test {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, std::chrono::milliseconds deadline) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder.string()));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
  process.setProcessEnvironment(environment);
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  process.start(QString::fromStdString(program), list);

  ProgramRun run;
  run.finished = process.waitForFinished(static_cast<int>(deadline.count()));
  if (!run.finished) {
    process.kill();
    // Waits for the killed process to end, so that its status and output can be read.
    process.waitForFinished();
  }
  // A crash or a kill gives -1 instead of an exit code.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = process.readAllStandardOutput().toStdString();
  run.errors = process.readAllStandardError().toStdString();
  return run;
}

bool ProgramRunning(const std::filesystem::path& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::error_code linkError;
    // When the link cannot be read, for example for another user's process, the path comes back
    // empty and never matches; the comparison is exact, so `path` must have the link's form.
    if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == path) return true;
  }
  return false;
}

}  // namespace sorvane::updater::test
