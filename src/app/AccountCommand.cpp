// sorvane-cli account add | list | remove
#include <optional>

#include "app/CommandInput.h"
#include "app/ConfigCommands.h"
#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
#include "common/TextUtil.h"
#include "store/Scramble.h"

namespace sorvane::app {
namespace {

// 0 is success, 1 is a failed load or save of the store, and 2 is wrong usage or a rejected value.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Writes the problem to standard error and returns the usage code, so a caller can simply return
// Bad(...).
int Bad(CommandStreams& io, const std::string& problem) {
  io.err << ConsoleText("sorvane-cli: " + problem) << "\n";
  return kExitUsage;
}

struct NewAccount {
  std::string name, server, user, address;
  bool disabled = false;
};

// The options of "account add"; none (with the problem told) when they are wrong.
std::optional<NewAccount> AddOptions(const std::vector<std::string>& args, CommandStreams& io) {
  // Each option is kept optional so that a missing option can be told from one given an empty
  // value. An option given twice keeps its last value.
  std::optional<std::string> name, server, user, address;
  NewAccount account;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    // target is null for anything but the four value options. --disabled is matched before target
    // is tested, so it never takes a value.
    std::optional<std::string>* target = option == "--name"      ? &name
                                         : option == "--server"  ? &server
                                         : option == "--user"    ? &user
                                         : option == "--address" ? &address
                                                                 : nullptr;
    if (option == "--disabled") {
      account.disabled = true;
    } else if (target == nullptr) {
      Bad(io, "unknown option for account add: " + option);
      return std::nullopt;
    } else if (i + 1 >= args.size()) {
      Bad(io, option + " needs a value");
      return std::nullopt;
    } else {
      *target = args[++i];
    }
  }
  std::string problem;
  // Returns false for a missing required option or a value that ConfigField rejects, leaving the
  // reason in problem. An absent optional one leaves `into` empty: no --address gives an account
  // without an address, while no --user fails with "account add needs --user".
  auto field = [&](const char* what, const std::optional<std::string>& value, bool optional,
                   std::string& into) -> bool {
    if (!value && !optional) {
      problem = std::string("account add needs --") + what;
      return false;
    }
    if (!value) return true;
    std::optional<std::string> clean = ConfigField(std::string("the ") + what, *value, optional, problem);
    if (!clean) return false;
    into = *clean;
    return true;
  };
  // The || chain stops at the first failure, so only one problem is reported, tested in the order
  // name, server, user, address.
  if (!field("name", name, false, account.name) || !field("server", server, false, account.server) ||
      !field("user", user, false, account.user) || !field("address", address, true, account.address)) {
    Bad(io, problem);
    return std::nullopt;
  }
  // The file tells an address from a server by its "@": an address without
  // one would be lost, a server with one taken for an address.
  if (!account.address.empty() && account.address.find('@') == std::string::npos) {
    Bad(io, "the address '" + account.address + "' has no '@'");
    return std::nullopt;
  }
  if (account.server.find('@') != std::string::npos) {
    Bad(io, "the server '" + account.server + "' is not a server name (it holds an '@')");
    return std::nullopt;
  }
  return account;
}

int Add(const std::vector<std::string>& args, CommandStreams& io, ConsoleStore& data) {
  std::optional<NewAccount> account = AddOptions(args, io);
  if (!account) return kExitUsage;
  // The password is read from standard input only after the options pass, so a usage error
  // consumes no input.
  std::optional<std::string> password = ReadSecretLine(io.in);
  if (!password) return Bad(io, "account add reads the password from standard input; none came");
  if (!store::PasswordSurvivesFile(*password))
    return Bad(io, "this password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold)");

  // The store is loaded only after all input is checked. Names are compared exactly against the
  // loaded accounts to refuse a duplicate.
  if (!data.Load()) return kExitFailed;
  for (const model::MailAccount& existing : data.store.accounts)
    if (existing.name == account->name) return Bad(io, "an account named '" + account->name + "' exists already");
  model::MailAccount added;
  added.name = account->name;
  added.server = account->server;
  added.user = account->user;
  added.address = account->address;
  added.password = *password;
  added.disabled = account->disabled;
  // New accounts go to the head of the list.
  data.store.accounts.insert(data.store.accounts.begin(), std::move(added));
  return data.Save() ? kExitOk : kExitFailed;
}

int List(CommandStreams& io, ConsoleStore& data) {
  if (!data.Load()) return kExitFailed;
  for (const model::MailAccount& account : data.store.accounts)
    io.out << TabSeparatedLine(
        {account.name, account.address, account.server, account.user, account.disabled ? "disabled" : "enabled"});
  return kExitOk;
}

int Remove(const std::string& name, CommandStreams& io, ConsoleStore& data) {
  if (!data.Load()) return kExitFailed;
  // erase_if removes every account with this name and returns how many went; zero means none
  // matched.
  const size_t removed =
      std::erase_if(data.store.accounts, [&](const model::MailAccount& a) { return a.name == name; });
  if (removed == 0) return Bad(io, "there is no account named '" + name + "'");
  return data.Save() ? kExitOk : kExitFailed;
}

}  // namespace

int RunAccountCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                      const std::string& dictionaryFolder) {
  // With no arguments the action is empty, which falls through to the "needs add, list or remove"
  // message.
  const std::string action = args.empty() ? "" : args[0];
  ConsoleStore data(errors, dictionaryFolder);
  if (action == "add") return Add(args, io, data);
  if (action == "list") {
    if (args.size() != 1) return Bad(io, "account list takes no arguments");
    return List(io, data);
  }
  if (action == "remove") {
    if (args.size() != 2 || args[1].empty()) return Bad(io, "account remove needs the account's name");
    // The emptiness test sees the name as given, while the match uses its common::Trimmed form.
    return Remove(common::Trimmed(args[1]), io, data);
  }
  return Bad(io, action.empty() ? "account needs add, list or remove" : "unknown account command: " + action);
}

}  // namespace sorvane::app
