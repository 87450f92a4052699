/*
 * Starts a loopback POP3 demo server over a folder of mail files and writes a temporary data
 * folder whose one account points at that server. Start must succeed before messageCount reports
 * more than zero. The destructor destroys the server and then deletes the folder.
 */
#include "demo/DemoMailbox.h"

#include <stdlib.h>

#include <filesystem>

#include "demo/DemoDataFolder.h"
#include "demo/DemoServer.h"
#include "store/ConfigFile.h"

namespace sorvane::demo {
namespace {
namespace fs = std::filesystem;
}  // namespace

DemoMailbox::DemoMailbox() = default;

DemoMailbox::~DemoMailbox() {
  server_.reset();
  std::error_code error;
  // Removal errors are ignored, as a destructor cannot report them.
  if (!dataFolder_.empty()) fs::remove_all(dataFolder_, error);
}

int DemoMailbox::messageCount() const { return server_ ? static_cast<int>(server_->mailbox().size()) : 0; }

bool DemoMailbox::Start(const std::string& mailboxFolder, std::string& error) {
  std::vector<DemoServer::Message> mailbox;
  if (!DemoServer::LoadMailbox(mailboxFolder, mailbox, error)) return false;
  server_ = std::make_unique<DemoServer>(std::move(mailbox), kDemoUser, kDemoPassword);
  if (!server_->Start()) {
    error = "cannot listen on 127.0.0.1: " + server_->errorText();
    return false;
  }
  return WriteDataFolder("127.0.0.1:" + std::to_string(server_->port()), error);
}

bool DemoMailbox::WriteDataFolder(const std::string& serverText, std::string& error) {
  std::error_code code;
  std::string pattern = (fs::temp_directory_path(code) / "sorvane-demo-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary data folder";
    return false;
  }
  dataFolder_ = pattern;
  const fs::path previous = fs::current_path(code);
  // WriteDemoDataFolder writes into the current folder, so the whole process switches there and
  // back.
  fs::current_path(dataFolder_, code);
  if (code) {
    error = "cannot enter " + dataFolder_ + ": " + code.message();
    return false;
  }
  const bool written = WriteDemoDataFolder(serverText);
  fs::current_path(previous, code);
  if (!written) error = "cannot write " + std::string(store::kConfigFileName) + " in " + dataFolder_;
  return written;
}

}  // namespace sorvane::demo
