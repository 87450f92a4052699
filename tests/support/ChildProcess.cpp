/*
 * Helpers for tests that fork and exec other programs, and for probing loopback TCP ports. The
 * session bus address handed to children lives in a file-local string: UsePrivateSessionBus sets
 * it, and ChildSessionBusAddress reads it, falling back to a path beneath /dev/null.
 * UseChildSessionBus, which ExecWithOutputTo also calls, copies that address into the child's
 * environment just before exec. The two port helpers share LoopbackAddress.
 */
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace sorvane::test {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Nothing can listen below /dev/null, which is no folder.
const std::string kNoSessionBus = "unix:path=/dev/null/no-session-bus";
// Empty means no private bus; whatever UsePrivateSessionBus stores is seen by every later
// ChildSessionBusAddress call in this process.
std::string privateSessionBus;

}  // namespace

void UsePrivateSessionBus(const std::string& address) { privateSessionBus = address; }

const std::string& ChildSessionBusAddress() {
  return privateSessionBus.empty() ? kNoSessionBus : privateSessionBus;
}

// The last argument 1 overwrites an inherited value, so the child never keeps the tester's own bus
// address.
void UseChildSessionBus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", ChildSessionBusAddress().c_str(), 1); }

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The const_cast is needed only because execv takes char*; each pointer points into the caller's
  // string.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Standard output and error share one descriptor opened with O_APPEND, so both streams land in one
// file in write order. When an open fails, that stream stays as inherited.
void ExecWithOutputTo(const std::vector<char*>& argv, const std::string& outputPath) {
  int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  if (in >= 0) ::dup2(in, 0);
  // Runs after the redirection and right before exec, so only this child's environment changes.
  UseChildSessionBus();
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

std::string FindProgram(const std::string& name) {
  // The folders are searched in this fixed order, so /usr/sbin wins when a name exists in several;
  // PATH is never consulted.
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    std::string path = std::string(folder) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Binding to port 0 makes the kernel assign a port, getsockname reads it back, and the socket is
// then closed. A failure of socket, bind or getsockname gives 0.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A successful blocking connect counts as accepting; that connection is closed at once.
bool LoopbackPortAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = LoopbackAddress(port);
  const bool accepts = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return accepts;
}

}  // namespace sorvane::test
