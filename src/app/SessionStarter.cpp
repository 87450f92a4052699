/*
 * Builds and starts the POP3 session for one account. Webmail users get the local proxy's address;
 * others get account.server parsed with the POP3 scheme. The worker is then filled in, and a
 * transport is made by the injected factory or else as a Qt one before the session starts. Each
 * failure reports the error, marks the account's row as failed, leaves the worker idle and returns
 * null.
 */
#include "app/SessionStarter.h"

#include "common/ServerAddress.h"
#include "common/SocketError.h"
#include "common/TextUtil.h"
#include "mail/Webmail.h"

namespace sorvane::app {
namespace {

void ReportUnusableAddress(const SessionServices& services, const std::string& server) {
  services.errors.ReportError(
      "Unable to Connect to POP Server " + server + "\r\nCheck your settings and your internet connection.", 0);
}

// The error itself was reported; the account's row says it failed.
void Failed(const SessionServices& services, mail::WorkerState& worker, const model::MailAccount& account) {
  services.status.ShowAccountStatus(account.name, "Error Connecting", model::AccountState::Failed);
  worker.currentIndex = 0;
  worker.idle = 1;
}

}  // namespace

bool IsWebmailAccount(const model::MailAccount& account) {
  // This is a case-insensitive substring test on the user name, so the domain counts wherever it
  // appears in it.
  return common::ToUpper(account.user).find(common::ToUpper(mail::kWebmailDomain)) != std::string::npos;
}

std::unique_ptr<mail::Pop3Session> StartSession(const SessionServices& services, mail::WorkerState& worker,
                                                const model::MailAccount& account, const std::string& command,
                                                const std::string& retrieveUid) {
  std::optional<common::ServerAddress> address;
  if (IsWebmailAccount(account)) {
    // The proxy is reached without TLS on the configured port, and the account's own server text
    // is ignored.
    address = common::ServerAddress{mail::kWebmailProxyHost, services.webmailProxyPort, common::TlsMode::Plain};
  } else {
    address = common::ParseServerAddress(account.server, common::kPop3Scheme);
  }
  if (!address) {
    ReportUnusableAddress(services, account.server);
    Failed(services, worker, account);
    return nullptr;
  }
  worker.account = account;
  worker.userName = account.user;
  std::unique_ptr<common::Transport> transport = services.makeTransport
                                                     ? services.makeTransport(services.transport)
                                                     : std::make_unique<platform::QtTransport>(services.transport);
  auto session = std::make_unique<mail::Pop3Session>(
      std::move(transport),
      mail::Pop3Context{services.store, worker, services.status, services.errors, services.quarantine},
      mail::Pop3Login{account.name, account.user, account.password, address->host}, command, retrieveUid);
  // The worker is marked busy before Start, so on a failed start it is Failed that puts it back to
  // idle.
  worker.idle = 0;
  if (!session->Start(address->host, address->port, address->tls)) {
    const int error = session->transport().LastError();
    // An invalid-argument socket error is reported with the same text as an unparsable address,
    // naming the parsed host.
    if (error == common::socket_error::kInvalidArgument)
      ReportUnusableAddress(services, address->host);
    else
      services.errors.ReportError("Connecting to POP Server", error, session->transport().ErrorText());
    Failed(services, worker, account);
    return nullptr;
  }
  return session;
}

}  // namespace sorvane::app
