#pragma once

#include <QObject>
#include <QTcpServer>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/Pop3Responder.h"

namespace sorvane::demo {

// A POP3 server on 127.0.0.1 for the demo: each connection gets a fresh
// Pop3Responder over the shared mailbox, and a session's deletions are saved
// back to it when the session QUITs, so the next session sees them. Sessions
// are meant to run one after the other (a session overlapping another works on
// the mailbox as it was when it began). Runs on the thread's event loop.
class DemoServer : public QObject {
 public:
  using Message = mail::Pop3Responder::Message;

  DemoServer(std::vector<Message> mailbox, std::string user, std::string password, QObject* parent = nullptr);
  ~DemoServer() override;

  // Listens on a free loopback port; false with errorText() when it cannot.
  bool Start();
  std::uint16_t port() const;
  std::string errorText() const;
  const std::vector<Message>& mailbox() const { return mailbox_; }

  // The *.eml files of a folder in name order, with CR LF line ends and uids
  // made from the file names. False with `error` naming the folder or file
  // at fault (a folder that is missing, unreadable or holds no *.eml file).
  static bool LoadMailbox(const std::string& folder, std::vector<Message>& mailbox, std::string& error);
  // The uid of a file: "demo-" and the name without ".eml", bytes outside
  // 0x21-0x7E replaced by "_"; a long name is cut and ends in a hash of the
  // whole name, so uids stay within POP3's 70 characters and never change.
  static std::string UidForFile(const std::string& fileName);

 private:
  void Accept();

  QTcpServer server_;
  std::vector<Message> mailbox_;
  std::string user_;
  std::string password_;
};

}  // namespace sorvane::demo
