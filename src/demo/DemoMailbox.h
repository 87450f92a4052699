#pragma once

#include <memory>
#include <string>

namespace sorvane::demo {

class DemoServer;

// The demo mailbox behind the desktop program: the *.eml files of a folder
// served by a POP3 responder on a free loopback port, and a temporary data
// folder whose one account ("Demo") is that server. The server runs on the
// calling thread's event loop while the object lives; the folder is removed
// with it.
class DemoMailbox {
 public:
  DemoMailbox();
  ~DemoMailbox();
  DemoMailbox(const DemoMailbox&) = delete;
  DemoMailbox& operator=(const DemoMailbox&) = delete;

  // False with `error` naming the folder or server at fault.
  bool Start(const std::string& mailboxFolder, std::string& error);
  const std::string& dataFolder() const { return dataFolder_; }
  int messageCount() const;

 private:
  bool WriteDataFolder(const std::string& serverText, std::string& error);

  std::unique_ptr<DemoServer> server_;
  std::string dataFolder_;
};

}  // namespace sorvane::demo
