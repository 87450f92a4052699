#pragma once

#include <string>

#include "common/ServerAddress.h"
#include "model/MailAccount.h"

namespace sorvane::app {

// Why the account cannot be kept in sorvane.cfg and read back as it is
// (a control byte would split its line, an address without "@" would be
// read back as the server, a server the sessions cannot parse, a password
// the file cannot hold), or why it is no account at all (no name); empty
// when it can.
std::string AccountProblem(const model::MailAccount& account);

// The same for a server text of `scheme` (empty is allowed) and for a
// plain text field; `what` names the field in the problem.
std::string ServerProblem(const std::string& what, const std::string& server, const common::ServerScheme& scheme);
std::string FieldProblem(const std::string& what, const std::string& value);

}  // namespace sorvane::app
