#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "model/MailAccount.h"

namespace sorvane::integration {

// A private Dovecot POP3 server on loopback for one test: its own folder
// (configuration, certificate, Maildir, logs), a plain port offering STLS and
// an implicit-TLS port. One user, kUser / kPassword. The server runs in the
// foreground as a child of the test process and is stopped by Stop() or the
// destructor, which also removes the folder.
class DovecotServer {
 public:
  static constexpr const char* kUser = "user";
  static constexpr const char* kPassword = "password";

  DovecotServer() = default;
  ~DovecotServer();
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  // Why this machine cannot run the server (not root, Dovecot or OpenSSL
  // missing); empty when it can.
  static std::string SkipReason();

  // Writes the folder, starts Dovecot and waits until both ports accept
  // connections. False with error() set when it did not come up.
  bool Start();
  // Stops the server and its helper processes at once.
  void Stop();

  const std::string& error() const { return error_; }
  // The account of the server's user, address "user@example.net", at
  // `server` as an account's server text.
  static model::MailAccount Account(const std::string& name, const std::string& server);
  int plainPort() const { return plainPort_; }
  int tlsPort() const { return tlsPort_; }
  // The certificate authority made for this server (and nobody else), the
  // server's certificate it signed (CN=localhost, SAN localhost and
  // 127.0.0.1) and that certificate's key, each a PEM file.
  std::string caFile() const { return dir_ + "/ca.pem"; }
  std::string certFile() const { return dir_ + "/cert.pem"; }
  std::string keyFile() const { return dir_ + "/key.pem"; }
  const std::string& dir() const { return dir_; }

  // Stores a message in the Maildir's new/ folder under a unique name, owned
  // by the mail user with mode 0644. CR LF line ends become LF (Dovecot
  // stores LF and serves CR LF); a missing final line end is added.
  void AddMessage(const std::string& text);
  // Paths of the stored messages (cur/ and new/), sorted.
  std::vector<std::string> MessageFiles() const;
  // Contents of the stored messages in MessageFiles() order.
  std::vector<std::string> MessageTexts() const;
  // Deletes the stored messages whose text contains `needle`; returns how many.
  int RemoveMessagesContaining(const std::string& needle);
  // Deletes MessageFiles()[index]; false when there is no such file.
  bool RemoveMessageAt(size_t index);

  // Client lines Dovecot received after each login, one entry per session
  // in order of login (from Dovecot's raw log; USER/PASS are not in it).
  std::vector<std::vector<std::string>> SessionCommands() const;
  // Sessions that ended after a login, as Dovecot logged them. The client
  // may be done before Dovecot has finished its QUIT (expunged, closed its
  // raw log): wait for this count before looking at the Maildir.
  int LoggedOutSessions() const;
  // Dovecot's log.
  std::string LogText() const;
  // The last lines of the log and every session's raw log, for a failure.
  std::string Diagnostics(size_t logLines = 40) const;

 private:
  bool WriteFiles();
  bool MakeCertificate();
  bool Launch();
  bool WaitUntilListening();
  std::string MaildirPath() const;

  std::string dir_;
  std::string error_;
  int plainPort_ = 0;
  int tlsPort_ = 0;
  pid_t pid_ = -1;
  uid_t mailUid_ = 0;
  gid_t mailGid_ = 0;
  unsigned fileCounter_ = 0;
};

}  // namespace sorvane::integration
