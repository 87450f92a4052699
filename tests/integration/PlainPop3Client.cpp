/*
 * Implements the bare POP3 client over a blocking POSIX TCP socket to 127.0.0.1. Login opens the
 * socket and runs the greeting, USER and PASS, and each Command sends one line and reads its reply
 * up to its terminator.
 */
#include "integration/PlainPop3Client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace sorvane::integration {

PlainPop3Client::~PlainPop3Client() {
  if (fd_ >= 0) ::close(fd_);
}

bool PlainPop3Client::Login(int port, const std::string& user, const std::string& password) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The conditions short-circuit: a failed socket, connect, greeting or reply stops the chain, and
  // an open fd_ is left for the destructor.
  return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ReadReply(false) &&
         Command("USER " + user, false) && Command("PASS " + password, false);
}

bool PlainPop3Client::Command(const std::string& line, bool multiLine) {
  const std::string text = line + "\r\n";
  // MSG_NOSIGNAL makes a send on a closed link fail instead of raising SIGPIPE.
  return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()) &&
         ReadReply(multiLine);
}

bool PlainPop3Client::ReadReply(bool multiLine) {
  // An error reply is one line even where a list was asked for.
  const std::string end = multiLine ? "\r\n.\r\n" : "\r\n";
  std::string reply;
  std::array<char, 65536> buffer;
  for (;;) {
    // A reply starting with -ERR is refused at its first CR LF, without waiting for a multi-line
    // terminator.
    if (reply.size() >= 4 && reply.rfind("-ERR", 0) == 0 && reply.find("\r\n") != std::string::npos) return false;
    if (reply.size() >= end.size() && reply.compare(reply.size() - end.size(), end.size(), end) == 0) break;
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got <= 0) return false;
    reply.append(buffer.data(), static_cast<size_t>(got));
  }
  return reply.rfind("+OK", 0) == 0;
}

}  // namespace sorvane::integration
