#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sorvane::integration {

// A real SMTP server on loopback for one test: aiosmtpd (Debian's
// python3-aiosmtpd) run by the system's Python with a small handler that
// delivers every accepted message into a Maildir (tmp/ then new/, owned by
// the mail user when run as root, mode 0644), so a Dovecot serving that
// Maildir shows it at once. Stopped by Stop() or the destructor.
class SmtpTestServer {
 public:
  enum class Mode {
    Plain,         // no authentication, no TLS
    AuthLogin,     // AUTH required (LOGIN), plain text
    StartTlsAuth,  // STARTTLS required, then AUTH
    ImplicitTls,   // TLS from the first byte, AUTH required
  };
  static constexpr const char* kUser = "smtpuser";
  static constexpr const char* kPassword = "smtp secret";

  SmtpTestServer() = default;
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  // Why this machine cannot run the server; empty when it can.
  static std::string SkipReason();

  // Starts the server for a Maildir, with the certificate and key used for
  // TLS, and waits until it accepts connections. False with error() set.
  bool Start(Mode mode, const std::string& maildir, const std::string& certFile, const std::string& keyFile);
  void Stop();

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // One line per accepted message: "MAIL <sender> RCPT <recipients>".
  std::vector<std::string> Deliveries() const;
  // The data of each accepted message in order, byte for byte as the
  // server took it (CR LF line ends, transparency dots removed).
  std::vector<std::string> Received() const;
  // The command word of every line the server read as a command, in order
  // ("EHLO", "AUTH", "MAIL", ...; not the lines of the data or of AUTH's
  // exchange).
  std::vector<std::string> Commands() const;
  // The server's own output, for a failure.
  std::string LogText() const;

 private:
  std::string dir_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace sorvane::integration
