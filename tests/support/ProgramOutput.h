#pragma once

#include <string>
#include <vector>

namespace sorvane::test {

struct ProgramOutput {
  int code = -1;    // exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `args[0]` with the rest as its arguments, `input` on its standard
// input, in the current folder and with this process's umask and
// environment, and waits for it to end.
ProgramOutput RunCommand(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace sorvane::test
