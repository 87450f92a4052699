/*
 * Checks a mail account before it is written to sorvane.cfg and returns the first problem as a
 * sentence, or an empty string when there is none. AccountProblem checks the name first, then each
 * text field through FieldProblem, then the address's '@', then the POP3 server through
 * ServerProblem (skipped for webmail accounts), and the password last. The first failing check
 * wins, so a caller sees one problem at a time.
 */
#include "app/AccountChecks.h"

#include "app/SessionStarter.h"
#include "store/Scramble.h"

namespace sorvane::app {
namespace {

// The configuration file's readers take lines of this many bytes.
constexpr size_t kMaxFieldBytes = 1000;

}  // namespace

// Control bytes are tested before length, so a 1,200-byte value holding a tab reports the control
// character. Bytes from 0x80 up pass, so UTF-8 text is accepted.
std::string FieldProblem(const std::string& what, const std::string& value) {
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return what + " holds a control character.";
  if (value.size() > kMaxFieldBytes) return what + " is too long.";
  return {};
}

std::string ServerProblem(const std::string& what, const std::string& server, const common::ServerScheme& scheme) {
  // An empty server is not a problem here, so AccountProblem accepts an account without one.
  if (server.empty()) return {};
  if (std::string problem = FieldProblem(what, server); !problem.empty()) return problem;
  if (server.find('@') != std::string::npos || !common::ParseServerAddress(server, scheme))
    return what + " '" + server + "' is not a server name (host or host:port).";
  return {};
}

std::string AccountProblem(const model::MailAccount& account) {
  if (account.name.empty()) return "Give the account a name.";
  for (const auto& [what, value] : {std::pair<std::string, const std::string&>{"The account name", account.name},
                                    {"The e-mail address", account.address},
                                    {"The login name", account.user}})
    if (std::string problem = FieldProblem(what, value); !problem.empty()) return problem;
  if (!account.address.empty() && account.address.find('@') == std::string::npos)
    return "The e-mail address '" + account.address + "' has no '@'.";
  if (!IsWebmailAccount(account))
    if (std::string problem = ServerProblem("The POP3 server", account.server, common::kPop3Scheme); !problem.empty())
      return problem;
  if (!account.password.empty() && !store::PasswordSurvivesFile(account.password))
    return "This password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold).";
  return {};
}

}  // namespace sorvane::app
