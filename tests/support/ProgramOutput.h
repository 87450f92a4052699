#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace sorvane::test {

struct ProgramOutput {
  int code = -1;    // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, 0 when none did
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a program is run; by default with this process's environment (but the
// session bus of ChildSessionBusAddress), user, umask and current folder, and
// nothing on its standard input.
struct RunOptions {
  std::string input;  // its standard input
  // "NAME=value" sets a variable of its environment, "NAME" removes it.
  std::vector<std::string> environment;
  // Runs it as this user (and the user's group); -1: as we are. Needs root.
  int user = -1;
};

// A program started and left running; its output goes to files until it
// ends. Killed, if it still runs, when the object goes.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& args, const RunOptions& options = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  void Signal(int signal);
  // What it wrote to standard error so far.
  std::string ErrorSoFar() const;
  // Waits for it to end.
  ProgramOutput Wait();

 private:
  ScratchFolder io_;
  pid_t pid_ = -1;
};

// Runs `args[0]` with the rest as its arguments and waits for it to end.
ProgramOutput RunCommand(const std::vector<std::string>& args, const RunOptions& options);
// The same with `input` on its standard input.
ProgramOutput RunCommand(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace sorvane::test
