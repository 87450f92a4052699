#include "support/ProgramOutput.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace sorvane::test {

ProgramOutput RunCommand(const std::vector<std::string>& args, const std::string& input) {
  ScratchFolder io;
  const std::string in = (io / "in").string();
  const std::string out = (io / "out").string();
  const std::string err = (io / "err").string();
  WriteFile(in, input);
  const std::vector<char*> argv = ArgvOf(args);
  ProgramOutput result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(in.c_str(), O_RDONLY), 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace sorvane::test
