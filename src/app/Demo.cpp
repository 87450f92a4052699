/*
 * Runs a self-contained check against a local POP3 server fed from .eml files. The server listens
 * on loopback with fixed demo credentials, one account pointing at it is added to a fresh store,
 * and a single check-mail session runs under a deadline. The resulting records are printed
 * tab-separated. The session's finished and error flags decide between ok and an error text.
 */
#include "app/Demo.h"

#include <chrono>
#include <iostream>
#include <string_view>

#include "app/ConsoleUi.h"
#include "app/DemoServer.h"
#include "app/SessionRunner.h"
#include "common/TextUtil.h"
#include "mail/Pop3Session.h"
#include "model/ListStore.h"

namespace sorvane::app {
namespace {

constexpr std::chrono::seconds kDemoDeadline{60};

// The first header line that starts with `name` (any case), without its line end.
std::string HeaderLine(const std::string& headers, std::string_view name) {
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + start, end - start);
    // Drops the CR of a CR LF line end, so the returned line never ends in CR.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (common::StartsWithNoCase(line, name)) return std::string(line);
    start = end + 1;
  }
  return {};
}

}  // namespace

DemoResult RunDemo(const std::string& mailboxFolder, bool verbose, std::ostream& out) {
  DemoResult result;
  std::vector<DemoServer::Message> mailbox;
  if (!DemoServer::LoadMailbox(mailboxFolder, mailbox, result.error)) return result;

  const std::string user = "demo";
  const std::string password = "demo";
  // The same user and password serve both the server and the account, so the session's login
  // matches.
  DemoServer server(std::move(mailbox), user, password);
  if (!server.Start()) {
    result.error = "cannot listen on 127.0.0.1: " + server.errorText();
    return result;
  }
  // The port is read after Start, once the server has bound a free one.
  const std::string serverText = "127.0.0.1:" + std::to_string(server.port());
  if (verbose)
    std::cerr << "Serving " << server.mailbox().size() << " messages from " << mailboxFolder << " on " << serverText
              << "\n";

  model::ListStore store;
  model::MailAccount account;
  account.name = "Demo";
  account.user = user;
  account.password = password;
  account.server = serverText;
  {
    // The store is changed only under its lock; RunSession is given the local copy `account`.
    auto lock = store.Lock();
    store.accounts.push_back(account);
  }

  ConsoleUi ui(verbose);
  SessionOutcome outcome = RunSession(store, account, mail::pop3_command::kCheckMail, ui, ui,
                                      platform::TransportOptions{}, kDemoDeadline);

  int listed = 0;
  {
    auto lock = store.Lock();
    for (const model::MailMessage& record : store.messages()) {
      // Withdrawn records are neither printed nor counted.
      if (record.withdrawn) continue;
      out << record.uid << '\t' << record.size << '\t' << HeaderLine(record.headerText, "From:") << '\t'
          << HeaderLine(record.headerText, "Subject:") << '\n';
      ++listed;
    }
  }
  out.flush();
  // The count goes to stderr, so `out` holds only the table rows.
  std::cerr << listed << " messages listed from the demo mailbox\n";

  if (!outcome.finished) {
    result.error = "the check of the demo server " + serverText + " did not finish within " +
                   std::to_string(kDemoDeadline.count()) + " s";
  } else if (outcome.error) {
    result.error = "the check of the demo server " + serverText + " ended in an error";
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace sorvane::app
