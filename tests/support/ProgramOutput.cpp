/*
 * Runs programs under test in a forked child whose standard input, output and error are files in
 * the object's own scratch folder. The constructor writes the input file and forks. The child
 * redirects its streams, Prepare applies the environment and user, and the child then execs. The
 * parent keeps the pid. Wait reaps the child and reads back the files, and the destructor kills
 * and reaps a child that is still running. RunCommand ties these steps together for a single run.
 */
#include "support/ProgramOutput.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/ChildProcess.h"
#include "support/Files.h"

namespace sorvane::test {

namespace {

// In the child, before exec: the environment and the user asked for.
void Prepare(const RunOptions& options) {
  // The bus is set first, so an explicit DBUS_SESSION_BUS_ADDRESS entry in options.environment can
  // still override or remove it.
  UseChildSessionBus();
  for (const std::string& variable : options.environment) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    const size_t equals = variable.find('=');
    if (equals == std::string::npos)
      ::unsetenv(variable.c_str());
    else
      ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
  if (options.user < 0) return;
  // The group comes from the passwd entry; a uid without an entry uses its own number as the gid.
  const passwd* user = ::getpwuid(static_cast<uid_t>(options.user));
  const gid_t group = user != nullptr ? user->pw_gid : static_cast<gid_t>(options.user);
  // Supplementary groups and the gid are changed before the uid, because a non-root process could
  // no longer change them afterwards. Status 126 tells a failed user switch apart from a failed
  // exec, which gives 127.
  if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(options.user)) != 0)
    ::_exit(126);
}

}  // namespace

StartedProgram::StartedProgram(const std::vector<std::string>& args, const RunOptions& options) {
  // These files lie in io_, so they outlive the child and are read later by Wait and ErrorSoFar.
  const std::string in = (io_ / "in").string();
  const std::string out = (io_ / "out").string();
  const std::string err = (io_ / "err").string();
  WriteFile(in, options.input);
  // Built before fork; in the child it still points into args, which stays alive until execv.
  const std::vector<char*> argv = ArgvOf(args);
  pid_ = ::fork();
  // Only the child enters here; in the parent, pid_ holds the child's pid, or -1 when fork failed.
  if (pid_ == 0) {
    ::dup2(::open(in.c_str(), O_RDONLY), 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    Prepare(options);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

StartedProgram::~StartedProgram() {
  // Skipped when fork failed or when Wait already reaped the child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void StartedProgram::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::string StartedProgram::ErrorSoFar() const { return ReadFile(io_ / "err"); }

ProgramOutput StartedProgram::Wait() {
  ProgramOutput result;
  int status = 0;
  // When the wait does not succeed, the result keeps its defaults: code -1, signal 0 and empty
  // output.
  if (pid_ < 0 || ::waitpid(pid_, &status, 0) != pid_) return result;
  // Marks the child as reaped, so the destructor sends no kill to a pid that may be reused.
  pid_ = -1;
  // For example, a child ended by SIGKILL gives code -1 and signal 9.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadFile(io_ / "out");
  result.err = ReadFile(io_ / "err");
  return result;
}

ProgramOutput RunCommand(const std::vector<std::string>& args, const RunOptions& options) {
  // The temporary is waited on first; its destructor then finds pid_ -1 and only removes the
  // scratch folder.
  return StartedProgram(args, options).Wait();
}

ProgramOutput RunCommand(const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.input = input;
  return RunCommand(args, options);
}

}  // namespace sorvane::test
