/*
 * Holds the help texts and picks the one asked for. Usages is a table of command, subcommand and
 * text, built on first use. CommandUsage searches it and appends the shared paragraphs: the server
 * address forms for the account usages that take a server, and the status letters for the commands
 * that print them. ProgramUsage builds the whole program's text once around the same status-letter
 * paragraph, so both places show identical letters. Both hand out text from function-local
 * statics, so nothing is rebuilt between calls.
 */
#include "cli/CommandHelp.h"

#include <vector>

namespace sorvane::cli {
namespace {

// The paragraphs that several usages share.
const char* const kStatusLetters =
    "Status letters (the last field of check, classify and demo; \"-\" for none):\n"
    "  A accepted     D tagged for deletion   F friend     J junk      B in the junk bin\n"
    "  U restored     K kept                  R opened     > forwarded < redirected\n"
    "  N a new-junk category (Spam, DNSBL or IMG)\n";

// Appended by CommandUsage to the general account usage and to those of "account add" and "account
// set", the three that take --server; "account password", "list" and "remove" do not get it.
const char* const kServerForms =
    "SERVER is host or host:port (plain POP3, port 110), pop3s://host[:port] (TLS,\n"
    "port 995) or pop3+starttls://host[:port] (STLS after the greeting, port 110);\n"
    "an IPv6 address goes in brackets. Certificates are checked against the\n"
    "system's and those of TrustedCertificates (see 'sorvane-cli set --help').\n";

// One row of the help table holds pointers to string literals, so the table copies no text and
// every pointer stays valid for the program's whole run.
struct Usage {
  // Compared with the requested command by content through the std::string comparison, and case
  // matters: "Check" finds nothing.
  const char* command;
  const char* subcommand;  // "" for the command's own usage
  // Each text ends in a newline; the shared paragraphs are added after one more, which leaves a
  // blank line between them and the text.
  const char* text;
};

// The function-local static is built on the first call only, and C++ makes that initialisation
// happen once even when threads call at the same time. The rows of one command need not stand in
// any order, because CommandUsage lets an exact subcommand match replace the general row wherever
// either comes.
const std::vector<Usage>& Usages() {
  // The paragraphs of kStatusLetters and kServerForms are left out of these texts; CommandUsage
  // adds them where they belong.
  static const std::vector<Usage> usages = {
      {"check", "",
       "Usage: sorvane-cli check [--delete] [--verbose] [--header] [--timeout SECONDS]\n"
       "\n"
       "Checks every enabled account: fetches the header and first 500 lines of\n"
       "each new message, classifies every message (the DNS blocklist step\n"
       "included), and saves the lists and settings as the desktop program does at\n"
       "exit.\n"
       "\n"
       "Standard output: one tab-separated line per message: account, uid, from\n"
       "address, subject, category, reason, status letters. With --delete every\n"
       "message the check saw, with an eighth field: \"deleted\" (taken off the\n"
       "server) or \"kept\".\n"
       "Standard error: what failed, then one line per account:\n"
       "  ACCOUNT: checked, N messages, N new, N junk, N deleted, N quarantined, N errors\n"
       "(\"not checked (LAST STATUS)\" when its check did not complete).\n"
       "\n"
       "  --delete           then delete the messages tagged for deletion (a junk\n"
       "                     verdict tags them) on their servers, each only once its\n"
       "                     quarantine copy is on the disk\n"
       "  --verbose          also print each account's status as it changes\n"
       "  --header           print a line of field names first\n"
       "  --timeout SECONDS  give up on a server that sends nothing for this long\n"
       "                     (1 to 3600, default 120)\n"
       "\n"
       "Exit status: 0 when every enabled account was checked, every tagged message\n"
       "deleted (with --delete) and everything saved; 1 otherwise; 2 for bad usage;\n"
       "130 when interrupted (Ctrl-C), after one line that says what was saved.\n"},
      {"classify", "",
       "Usage: sorvane-cli classify [--save] [--header] PATH...\n"
       "\n"
       "Classifies message files offline with everything the data folder holds,\n"
       "each as a \"TOP n 500\" fetch would give it, in the order given (a folder's\n"
       "files in name order), each to the end (DNS blocklists included). Junk\n"
       "verdicts teach the lists as they do in the program, re-marking the files\n"
       "before. In a folder, files that do not start with a message header (a\n"
       "README beside the mail) are skipped and named on standard error.\n"
       "\n"
       "Standard output: one tab-separated line per file: file, category, reason,\n"
       "status letters, the learning filter's score (0 good to 1 junk, two\n"
       "decimals; \"-\" when it gave none).\n"
       "\n"
       "  --save     write what the verdicts taught back to the lists\n"
       "  --header   print a line of field names first\n"
       "\n"
       "Exit status: 0 when every file was read and classified; 1 when a file could\n"
       "not be read (the others are still classified) or the lists not saved; 2 for\n"
       "bad usage.\n"},
      {"learn", "",
       "Usage: sorvane-cli learn --junk PATH...\n"
       "       sorvane-cli learn --ham PATH...\n"
       "       sorvane-cli learn --forget\n"
       "\n"
       "Takes message files (a folder's files in name order) as if you had tagged\n"
       "them Junk (--junk) or Accept (--ham): the learning filter learns from them,\n"
       "and the Junk tag also rejects the sender and lists the links. Prints one\n"
       "line that says what was learned, and saves everything. --forget empties\n"
       "the learning filter.\n"
       "\n"
       "Exit status: 0; 1 when a file could not be read (the others are still\n"
       "learned) or the data not saved; 2 for bad usage.\n"},
      {"parse", "",
       "Usage: sorvane-cli parse FILE\n"
       "\n"
       "Reads one message file (LF or CR LF line ends) as \"TOP n 500\" would fetch it\n"
       "and prints its parsed fields (\"name: value\"), one \"url:\" line per link and\n"
       "one \"part:\" line per MIME part (type, name, encoding, decoded length).\n"
       "Needs no data folder.\n"
       "\n"
       "Exit status: 0; 1 when the file cannot be read; 2 for bad usage.\n"},
      {"quarantine", "",
       "Usage: sorvane-cli quarantine [--header]\n"
       "\n"
       "Lists the quarantined messages, newest first, one tab-separated line each:\n"
       "date quarantined, path, category (\"Restored\" once restored), date, account\n"
       "address, from name, from address, subject.\n"
       "\n"
       "  --header   print a line of field names first\n"},
      {"restore", "",
       "Usage: sorvane-cli restore [--again] PATH...\n"
       "\n"
       "Sends quarantined messages (their paths as 'sorvane-cli quarantine' lists\n"
       "them) back to the address of the account they came from, through the SMTP\n"
       "server of the settings, in the order given. A message the index shows as\n"
       "restored already is sent again only with --again, or when you confirm it\n"
       "at the terminal.\n"
       "\n"
       "Standard output: one line per path: the path, a TAB and \"restored\",\n"
       "\"failed\", \"not sent\" (an earlier one failed), \"restored already\" (not\n"
       "sent again) or \"not in the quarantine index\".\n"
       "\n"
       "  --again   send messages restored before without asking\n"
       "\n"
       "Exit status: 0 when every message given was restored; 1 otherwise; 2 for\n"
       "bad usage.\n"},
      {"demo", "",
       "Usage: sorvane-cli demo [--mailbox DIR] [--verbose] [--header]\n"
       "\n"
       "Serves a sample mailbox from a POP3 server on a loopback port and checks it\n"
       "in a temporary data folder with the installation's dictionaries. Prints\n"
       "what 'sorvane-cli check' prints: account, uid, from address, subject,\n"
       "category, reason, status letters.\n"
       "\n"
       "  --mailbox DIR   the folder of *.eml files to serve (default: data/demo)\n"
       "  --verbose       also print the account's status as it changes\n"
       "  --header        print a line of field names first\n"},
      {"show", "",
       "Usage: sorvane-cli show\n"
       "\n"
       "Prints every setting 'sorvane-cli set' changes, one \"KEY VALUE\" line each\n"
       "(the value may be empty). Passwords are never printed: AuthPasswd shows\n"
       "\"(set)\" or nothing. See also 'account list' and 'dnsbl list'.\n"},
      {"set", "",
       "Usage: sorvane-cli set KEY VALUE\n"
       "       sorvane-cli set AuthPasswd        (the password from standard input)\n"
       "\n"
       "Changes one setting (keys are not case-sensitive):\n"
       "  CheckMail MINUTES         the desktop program's automatic check; 0 = off\n"
       "  Quarantine 0|1            keep a copy of each message before deleting it\n"
       "                            (default 1)\n"
       "  skipVirusQuarantine 0|1   with 1 (the default), messages judged \"Virus\"\n"
       "                            are deleted without a copy\n"
       "  QuarantineDays DAYS       how long copies are kept (default 7)\n"
       "  QuarantinePath FOLDER     the quarantine folder, relative to the data\n"
       "                            folder (default Quarantine)\n"
       "  SMTPServer SERVER         the SMTP server restore sends through; \"\" for\n"
       "                            none. host[:port] (plain, port 25),\n"
       "                            smtps://host[:port] (TLS, 465) or\n"
       "                            smtp+starttls://host[:port] (587)\n"
       "  Authenticate 0|1          log in to the SMTP server (AUTH LOGIN)\n"
       "  AuthLogin NAME            the SMTP login name\n"
       "  AuthPasswd                the SMTP password: read from standard input,\n"
       "                            after a prompt without echo on a terminal\n"
       "  AutoDelete 0|1            the desktop program deletes tagged mail after\n"
       "                            each check\n"
       "  ShowTextOnly 0|1          the desktop program shows messages as text\n"
       "  LearningFilter 0|1        with 1 (the default) the learning filter judges\n"
       "                            messages; with 0 it only learns\n"
       "  TrustedCertificates FILE  a PEM file of CA certificates trusted for POP3\n"
       "                            and SMTP over TLS besides the system's (for a\n"
       "                            server with a certificate authority of its own);\n"
       "                            \"\" for none. Certificates are always checked.\n"
       "  MessageCache 0|1          with 1 (the default) what was fetched is kept\n"
       "                            between runs; with 0 every run fetches it all\n"
       "\n"
       "A value is one line of text without control characters. Bad input is named\n"
       "and changes nothing (exit status 2).\n"},
      {"account", "",
       "Usage: sorvane-cli account add --name NAME --server SERVER --user USER\n"
       "                                [--address ADDRESS] [--disabled]\n"
       "       sorvane-cli account set NAME [--server SERVER] [--user USER]\n"
       "                                [--address ADDRESS] [--enable | --disable]\n"
       "       sorvane-cli account password NAME\n"
       "       sorvane-cli account list [--header]\n"
       "       sorvane-cli account remove NAME\n"
       "\n"
       "Adds, changes, lists and removes the POP3 accounts. Passwords are read from\n"
       "standard input, after a prompt without echo when it is a terminal.\n"
       "Run 'sorvane-cli account SUBCOMMAND --help' for each one.\n"},
      {"account", "add",
       "Usage: sorvane-cli account add --name NAME --server SERVER --user USER\n"
       "                                [--address ADDRESS] [--disabled]\n"
       "\n"
       "Adds a POP3 account; its password is read from standard input (after a\n"
       "prompt without echo when that is a terminal).\n"
       "\n"
       "  --name NAME        the account's name, as the listings show it\n"
       "  --server SERVER    the POP3 server (forms below)\n"
       "  --user USER        the login name\n"
       "  --address ADDRESS  the account's own e-mail address, needed to restore\n"
       "                     quarantined mail to it\n"
       "  --disabled         add it switched off: checks skip it\n"},
      {"account", "set",
       "Usage: sorvane-cli account set NAME [--server SERVER] [--user USER]\n"
       "                                [--address ADDRESS] [--enable | --disable]\n"
       "\n"
       "Changes what is given of an account and keeps the rest. --address \"\"\n"
       "removes the address.\n"},
      {"account", "password",
       "Usage: sorvane-cli account password NAME\n"
       "\n"
       "Sets an account's password, read from standard input (after a prompt\n"
       "without echo when that is a terminal).\n"},
      {"account", "list",
       "Usage: sorvane-cli account list [--header]\n"
       "\n"
       "One tab-separated line per account: name, address, server, user, \"enabled\"\n"
       "or \"disabled\". Passwords are never printed.\n"
       "\n"
       "  --header   print a line of field names first\n"},
      {"account", "remove",
       "Usage: sorvane-cli account remove NAME\n"
       "\n"
       "Removes the account (its mail stays on the server).\n"},
      {"dnsbl", "",
       "Usage: sorvane-cli dnsbl add ZONE\n"
       "       sorvane-cli dnsbl remove ZONE\n"
       "       sorvane-cli dnsbl list [--header]\n"
       "\n"
       "Adds or removes a DNS blocklist zone that the relays of each message are\n"
       "looked up in; 'list' prints one tab-separated line per zone: the zone and\n"
       "\"enabled\" or \"disabled\".\n"},
      {"list", "",
       "Usage: sorvane-cli list show LIST\n"
       "       sorvane-cli list add LIST ENTRY\n"
       "       sorvane-cli list remove LIST ENTRY\n"
       "\n"
       "Shows or changes one of the sender lists. LIST is one of:\n"
       "  reject    senders whose mail is junk (\"Blacklisted\"; reject.dat)\n"
       "  friend    friends: their mail is never junk (friend.dat)\n"
       "  white     senders allowed through, checked before the others\n"
       "            (whitelist.dat)\n"
       "  contact   your contacts, offered as forwarding addresses (contacts.dat)\n"
       "\n"
       "An ENTRY is an address (joe@example.com), a wildcard (*@example.com: the\n"
       "whole domain; *example.com: also its subdomains) or, as 'list show'\n"
       "prints them, an exception (~joe@example.com: no wildcard of any list\n"
       "matches that address). Adding a sender to one of reject, friend and white\n"
       "takes it off the other two. Removing an address that a wildcard covers\n"
       "keeps the wildcard and adds its exception. Addresses are kept in lower case.\n"
       "\n"
       "'list show' prints the entries, one a line. 'list add' and 'list remove'\n"
       "print each change they made to any of the lists, one tab-separated line\n"
       "each: \"added\" or \"removed\", the list, the entry.\n"},
  };
  // A reference to the static table; CommandUsage keeps a pointer to one row only while it builds
  // its answer.
  return usages;
}

}  // namespace

// Built once from literals and the status-letter paragraph, then returned by reference; callers
// may keep the reference, since the string lives until the program ends.
const std::string& ProgramUsage() {
  // The first piece is wrapped in std::string because a literal and a character pointer cannot be
  // joined with +; every later + then appends to that string.
  static const std::string usage = std::string(
                                       "Usage: sorvane-cli [--data-dir DIR] COMMAND [ARGUMENTS]\n"
                                       "       sorvane-cli help [COMMAND [SUBCOMMAND]]\n"
                                       "       sorvane-cli --version\n"
                                       "\n"
                                       "Mail:\n"
                                       "  check       check every account, classify the new mail; --delete removes\n"
                                       "              the tagged mail\n"
                                       "  classify    classify message files offline\n"
                                       "  learn       teach the learning filter with message files\n"
                                       "  parse       show how a message file is read\n"
                                       "  quarantine  list the quarantined messages\n"
                                       "  restore     send quarantined messages back to their accounts\n"
                                       "  demo        check a sample mailbox served on a loopback port\n"
                                       "Settings and lists:\n"
                                       "  show        print the settings\n"
                                       "  set         change a setting\n"
                                       "  account     add, change, list or remove POP3 accounts\n"
                                       "  dnsbl       add, remove or list DNS blocklist zones\n"
                                       "  list        show or change the reject, friend, white and contact lists\n"
                                       "\n"
                                       "Options (anywhere on the line, before a lone \"--\"):\n"
                                       "  --data-dir DIR  the data folder; default: $SORVANE_DATA_DIR, else the\n"
                                       "                  program's folder when it holds sorvane.cfg, else\n"
                                       "                  $XDG_DATA_HOME/sorvane-voravovi (~/.local/share/...)\n"
                                       "  --help, -h      print the usage of the command given (or this) and exit\n"
                                       "  --version       print the program's version and exit\n"
                                       "\n"
                                       "Exit status:\n"
                                       "  0    everything asked was done\n"
                                       "  1    something failed: an account not checked, a file not read or not\n"
                                       "       saved, a message not restored; each is named on standard error\n"
                                       "  2    bad usage (an unknown command or option, a missing or bad value);\n"
                                       "       nothing was changed\n"
                                       "  130  interrupted (Ctrl-C); one line on standard error says what was saved\n"
                                       "\n") +
                                   kStatusLetters +
                                   "\n"
                                   "Listings are tab-separated, one line per item, control characters escaped\n"
                                   "as \\xHH. Run 'sorvane-cli COMMAND --help' for a command's options.\n";
  return usage;
}

// Looks through every row of the command: an exact subcommand match is kept, else the first row
// with an empty subcommand. ("account", "list") first takes the general account row, then the
// "list" row replaces it. ("account", "frob") keeps the general row. ("check", "list") gets the
// check row, as check has no subcommand rows. ("nope", "") finds no row and gives none.
std::optional<std::string> CommandUsage(const std::string& command, const std::string& subcommand) {
  const Usage* found = nullptr;
  for (const Usage& usage : Usages()) {
    // Rows of other commands are passed over, so a subcommand is only looked for among its own
    // command's rows.
    if (usage.command != command) continue;
    // This overwrites any earlier choice, so an exact match wins even when the general row came
    // first.
    if (usage.subcommand == subcommand) found = &usage;
    // Only while nothing is chosen: a general row after an exact match does not undo it. An empty
    // `subcommand` also matches the general row through the line above.
    if (found == nullptr && std::string(usage.subcommand).empty()) found = &usage;
  }
  // Only an unknown command, the empty one included, ends here, because every command in the table
  // has a general row.
  if (found == nullptr) return std::nullopt;
  // This is the chosen row's subcommand, not the requested one: "account frob" falls back to the
  // general row, whose empty subcommand still brings in the server forms.
  const std::string sub = found->subcommand;
  // A copy of the row's text, so the appends below leave the table unchanged.
  std::string text = found->text;
  // "account list", "account password" and "account remove" pass over this and get their own text
  // alone.
  if (command == "account" && (sub.empty() || sub == "add" || sub == "set")) text += std::string("\n") + kServerForms;
  // The status letters go to check, classify and demo whatever subcommand was asked, since none of
  // them has subcommand rows.
  if (command == "check" || command == "classify" || command == "demo") text += std::string("\n") + kStatusLetters;
  // Returned as a fresh string, because the appended paragraphs make it differ from the table's
  // text.
  return text;
}

}  // namespace sorvane::cli
