#pragma once

#include <string>

namespace sorvane::integration {

// The least a POP3 client can be: one command at a time on a loopback port,
// each reply read whole and dropped. It shows what the server and the link
// cost without any client work.
class PlainPop3Client {
 public:
  PlainPop3Client() = default;
  ~PlainPop3Client();
  PlainPop3Client(const PlainPop3Client&) = delete;
  PlainPop3Client& operator=(const PlainPop3Client&) = delete;

  // Connects, reads the greeting and logs in.
  bool Login(int port, const std::string& user, const std::string& password);
  // Sends `line` and reads its reply, up to the "." line when `multiLine`;
  // false unless it began with "+OK".
  bool Command(const std::string& line, bool multiLine);

 private:
  bool ReadReply(bool multiLine);

  int fd_ = -1;
};

}  // namespace sorvane::integration
