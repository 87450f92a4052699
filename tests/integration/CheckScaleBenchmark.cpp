// Wall time and peak memory of `sorvane-cli check` against a Dovecot POP3
// mailbox of 5000 messages: the first check (every message new) and a second
// run on the same data folder (nothing new; the tags come back from
// Status.dat), over plain loopback and through a proxy that delays every
// chunk by 20 ms each way. Beside them, a bare client sending the same POP3
// commands shows what the server and the link cost on their own.
// A program that prints a table, not a test: run it as root (Dovecot).
//
//   check_scale_benchmark [--messages N] [--delay-ms MS]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/DelayProxy.h"
#include "integration/DovecotServer.h"
#include "integration/PlainPop3Client.h"
#include "integration/ScaleMailbox.h"

namespace {

using namespace sorvane::integration;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  int exitCode = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system
  long maxRssKb = 0;
  int records = 0;  // lines of the record table
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs sorvane-cli with `input` on its standard input and its output in
// files of `logFolder`; the child's own rusage gives its peak memory.
Run RunCli(const std::vector<std::string>& args, const std::string& input, const fs::path& logFolder) {
  const fs::path inPath = logFolder / "cli.in";
  const fs::path outPath = logFolder / "cli.out";
  const fs::path errPath = logFolder / "cli.err";
  std::ofstream(inPath, std::ios::binary) << input;
  std::vector<std::string> all = {SORVANE_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Run run;
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(inPath.c_str(), O_RDONLY), 0);
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.maxRssKb = usage.ru_maxrss;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  for (char c : ReadFile(outPath)) run.records += c == '\n';
  if (run.exitCode != 0) std::cerr << "sorvane-cli failed (" << run.exitCode << "):\n" << ReadFile(errPath);
  return run;
}

// A data folder with one account on 127.0.0.1:`port`.
bool MakeDataFolder(const fs::path& folder, int port) {
  fs::create_directories(folder);
  Run added = RunCli({"--data-dir", folder.string(), "account", "add", "--name", "Bench", "--server",
                      "127.0.0.1:" + std::to_string(port), "--user", DovecotServer::kUser},
                     std::string(DovecotServer::kPassword) + "\n", folder);
  return added.exitCode == 0;
}

// One POP3 session that lists the mailbox, so that Dovecot has moved the new
// files and built its index and size cache before anything is timed.
bool PrimeMailbox(int port) {
  PlainPop3Client client;
  return client.Login(port, DovecotServer::kUser, DovecotServer::kPassword) && client.Command("LIST", true) &&
         client.Command("UIDL", true) && client.Command("QUIT", false);
}

// The commands of a first check without the client's work: the floor that
// the server and the link set.
Run PlainClientCheck(int port, int messages) {
  Run run;
  const auto start = Clock::now();
  PlainPop3Client client;
  bool ok = client.Login(port, DovecotServer::kUser, DovecotServer::kPassword) && client.Command("STAT", false) &&
            client.Command("LIST", true);
  for (int i = 1; ok && i <= messages; ++i, ++run.records)
    ok =
        client.Command("UIDL " + std::to_string(i), false) && client.Command("TOP " + std::to_string(i) + " 500", true);
  ok = ok && client.Command("QUIT", false);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exitCode = ok ? 0 : 1;
  return run;
}

// "UIDL 5000, TOP 5000": the commands of the last POP3 session, by name.
std::string CommandCounts(const DovecotServer& dovecot, int sessions) {
  // Dovecot may still be closing the session the client has left.
  for (int wait = 0; wait < 500 && dovecot.LoggedOutSessions() < sessions; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto all = dovecot.SessionCommands();
  if (all.empty()) return {};
  std::map<std::string, int> counts;
  for (const std::string& line : all.back()) ++counts[line.substr(0, line.find(' '))];
  std::string text;
  for (const auto& [name, count] : counts) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
  return text;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

void PrintRow(const std::string& name, const Run& run, long emptyRssKb, int messages, const std::string& commands) {
  char figures[64] = "      -           -               -";  // no process of its own
  if (run.maxRssKb > 0) {
    std::snprintf(figures, sizeof(figures), "%7.2f %11.1f %15.2f", run.cpuSeconds, run.maxRssKb / 1024.0,
                  messages > 0 ? static_cast<double>(run.maxRssKb - emptyRssKb) / messages : 0.0);
  }
  std::printf("%-28s %8.2f %s %8d  %s%s\n", name.c_str(), run.seconds, figures, run.records, commands.c_str(),
              run.exitCode == 0 ? "" : "  FAILED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int messages = 5000;
  int delayMs = 20;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--messages" && i + 1 < argc) {
      messages = std::atoi(argv[i + 1]);
    } else if (option == "--delay-ms" && i + 1 < argc) {
      delayMs = std::atoi(argv[i + 1]);
    } else {
      std::cerr << "usage: check_scale_benchmark [--messages N] [--delay-ms MS]\n";
      return 2;
    }
  }
  if (std::string reason = DovecotServer::SkipReason(); !reason.empty()) {
    std::cerr << "cannot run: " << reason << "\n";
    return 2;
  }
  DovecotServer dovecot;
  if (!dovecot.Start()) {
    std::cerr << dovecot.error() << "\n";
    return 1;
  }
  const fs::path work = fs::path(dovecot.dir()) / "benchmark";
  fs::create_directories(work);
  const int port = dovecot.plainPort();
  DelayProxy proxy(port, std::chrono::milliseconds(delayMs));
  if (!proxy.Start()) {
    std::cerr << proxy.error() << "\n";
    return 1;
  }
  const std::string cpu = CpuModel();
  std::cout << "sorvane-cli check, " << messages << " messages, Dovecot POP3 on loopback\n"
            << "machine: " << std::thread::hardware_concurrency() << " cores, " << cpu << "\n\n";

  // The baseline: the same program checking an empty mailbox.
  if (!MakeDataFolder(work / "empty", port)) return 1;
  const Run empty = RunCli({"--data-dir", (work / "empty").string(), "check"}, "", work / "empty");

  const auto fillStart = Clock::now();
  std::map<ScaleKind, int> kinds;
  size_t bytes = 0;
  for (int i = 0; i < messages; ++i) {
    const std::string text = MakeScaleMessage(i);
    bytes += text.size();
    ++kinds[ScaleKindOf(i)];
    dovecot.AddMessage(text);
  }
  if (!dovecot.error().empty() || !PrimeMailbox(port)) {
    std::cerr << "cannot fill the mailbox: " << dovecot.error() << "\n";
    return 1;
  }
  std::printf("mailbox: %.1f MB, filled and indexed in %.1f s\n", bytes / 1048576.0,
              std::chrono::duration<double>(Clock::now() - fillStart).count());
  for (const auto& [kind, count] : kinds) std::printf("  %5d  %s\n", count, ScaleKindName(kind));

  int sessions = 2;  // the empty check and the priming session
  auto nextSession = [&] { return CommandCounts(dovecot, ++sessions); };
  std::printf("\n%-28s %8s %7s %11s %15s %8s  %s\n", "", "wall s", "CPU s", "peak RSS MB", "KB/rec vs empty", "records",
              "POP3 commands");
  PrintRow("empty mailbox, loopback", empty, empty.maxRssKb, 0, "");
  const std::string delayName = std::to_string(delayMs) + " ms delay";
  struct Link {
    std::string name;
    int port;
  };
  int failures = empty.exitCode != 0;
  for (const Link& link : {Link{"loopback", port}, Link{delayName, proxy.port()}}) {
    const fs::path folder = work / ("data-" + std::to_string(link.port));
    if (!MakeDataFolder(folder, link.port)) return 1;
    const std::vector<std::string> check = {"--data-dir", folder.string(), "check"};
    const Run plain = PlainClientCheck(link.port, messages);
    PrintRow("plain client, " + link.name, plain, 0, 0, nextSession());
    const Run first = RunCli(check, "", folder);
    PrintRow("first check, " + link.name, first, empty.maxRssKb, messages, nextSession());
    const Run again = RunCli(check, "", folder);
    PrintRow("re-check, " + link.name, again, empty.maxRssKb, messages, nextSession());
    failures += (plain.exitCode != 0) + (first.exitCode != 0) + (again.exitCode != 0);
  }
  std::cout << "\nplain client: the same POP3 commands from a client that drops every reply\n"
               "CPU s: user + system time of sorvane-cli\n"
               "KB/rec vs empty: (peak RSS - peak RSS of the empty check) / messages\n";
  return failures == 0 ? 0 : 1;
}
