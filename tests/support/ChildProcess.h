#pragma once

#include <string>
#include <vector>

namespace sorvane::test {

// The pointers execv wants for `args`, ending in null; `args` must outlive them.
std::vector<char*> ArgvOf(const std::vector<std::string>& args);

// Programs the tests start get no session bus: their DBUS_SESSION_BUS_ADDRESS
// names a path where none can listen, so that they never write passwords
// into the keyring of whoever runs the tests. A test that starts a private
// bus of its own names it here for the programs it starts afterwards; ""
// goes back to none.
void UsePrivateSessionBus(const std::string& address);
// The session bus address a started program is given.
const std::string& ChildSessionBusAddress();
// For the child side of a fork, before exec: its environment gets that address.
void UseChildSessionBus();

// For the child side of a fork: standard input from /dev/null, standard
// output and error appended to `outputPath`, the child session bus, then
// argv[0] with its arguments (exit status 127 when it cannot be run). Never
// returns.
[[noreturn]] void ExecWithOutputTo(const std::vector<char*>& argv, const std::string& outputPath);

// The path of a program in the system's folders (the tests may run with a
// PATH that lacks the sbin folders); "" when it is not installed.
std::string FindProgram(const std::string& name);

// A loopback TCP port nobody listens on right now; 0 when none was found.
int FreeLoopbackPort();
// Whether something accepts connections on the loopback port.
bool LoopbackPortAccepts(int port);

}  // namespace sorvane::test
