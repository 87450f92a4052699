// Wall time, CPU time, round trips and peak memory of checking a Dovecot POP3
// mailbox of 5000 messages, over plain loopback and through a relay that
// delays every chunk by 20 ms each way:
//   - the first check, in a new `sorvane-cli check` process;
//   - a re-check with nothing new in a new process (the records come back
//     from the message cache when there is one, else every header again);
//   - a re-check in the same process (the engine run here, in a child);
//   - deleting 500 tagged messages (quarantine copies on) in that process.
// Beside them, a bare client sending one command at a time shows what the
// server and the link cost on their own.
// A program that prints a table, not a test: run it as root (Dovecot).
//
//   check_scale_benchmark [--messages N] [--delay-ms MS] [--tagged N] [--serial-floor]
//
// --serial-floor: the bare client through the relay too (minutes).

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/DataFolder.h"
#include "app/Engine.h"
#include "app/StartupFolders.h"
#include "cli/ConsoleApplication.h"
#include "cli/ConsoleUi.h"
#include "integration/DelayProxy.h"
#include "integration/DovecotServer.h"
#include "integration/PlainPop3Client.h"
#include "integration/ScaleMailbox.h"
#include "support/ChildProcess.h"

namespace {

using namespace sorvane::integration;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kEnginePhases = "--engine-phases";
constexpr auto kPhaseDeadline = std::chrono::minutes(30);

struct Run {
  int exitCode = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system
  long maxRssKb = 0;
  int records = 0;
  std::string roundTrips = "-";
  std::string commands;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs `program` with `args`, `input` on its standard input and its output
// in files of `logFolder`; the child's own rusage gives its peak memory.
Run RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
               const fs::path& logFolder, std::string* output = nullptr) {
  const fs::path inPath = logFolder / "run.in";
  const fs::path outPath = logFolder / "run.out";
  const fs::path errPath = logFolder / "run.err";
  std::ofstream(inPath, std::ios::binary) << input;
  std::vector<std::string> all = {program};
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
    sorvane::test::UseChildSessionBus();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.maxRssKb = usage.ru_maxrss;
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  const std::string out = ReadFile(outPath);
  for (char c : out) run.records += c == '\n';
  if (output != nullptr) *output = out;
  if (run.exitCode != 0) std::cerr << program << " failed (" << run.exitCode << "):\n" << ReadFile(errPath);
  return run;
}

Run RunCli(const std::vector<std::string>& args, const std::string& input, const fs::path& logFolder) {
  return RunProgram(SORVANE_CLI, args, input, logFolder);
}

// A data folder with one account on 127.0.0.1:`port`.
bool MakeDataFolder(const fs::path& folder, int port) {
  fs::remove_all(folder);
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

// The commands of a first check without the client's work, one at a time:
// the floor that the server and the link set for that dialogue.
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

// "LIST 1, TOP 5000, UIDL 1": the commands of POP3 session `index` (0 the
// first since the server started), by name.
std::string CommandCounts(const DovecotServer& dovecot, int index) {
  // Dovecot may still be closing the session the client has left.
  for (int wait = 0; wait < 500 && dovecot.LoggedOutSessions() <= index; ++wait) std::this_thread::sleep_for(10ms);
  const auto all = dovecot.SessionCommands();
  if (index >= static_cast<int>(all.size())) return {};
  std::map<std::string, int> counts;
  for (const std::string& line : all[index]) ++counts[line.substr(0, line.find(' '))];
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

void PrintRow(const std::string& name, const Run& run, long emptyRssKb) {
  char figures[64] = "      -           -               -";  // no process of its own
  if (run.maxRssKb > 0) {
    std::snprintf(figures, sizeof(figures), "%7.2f %11.1f %15.2f", run.cpuSeconds, run.maxRssKb / 1024.0,
                  run.records > 0 ? static_cast<double>(run.maxRssKb - emptyRssKb) / run.records : 0.0);
  }
  std::printf("%-44s %8.2f %s %8d %11s  %s%s\n", name.c_str(), run.seconds, figures, run.records,
              run.roundTrips.c_str(), run.commands.c_str(), run.exitCode == 0 ? "" : "  FAILED");
  std::fflush(stdout);
}

// The engine in this process ------------------------------------------------------

// A figure of /proc/self/status in KB: "VmHWM:" the peak resident size,
// "VmRSS:" the resident size now.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}

long PeakResidentKb() { return StatusKb("VmHWM:"); }

// Runs the engine on the data folder in this process: a first check, a
// re-check, then `tagged` records tagged for deletion (every so many, spread
// over the mailbox; no other tags) and deleted. Each phase writes a line
// "name wall cpu peakKb records ok" to stdout.
int RunEnginePhases(int argc, char** argv) {
  const std::string folder = argv[2];
  const int tagged = std::atoi(argv[3]);
  sorvane::cli::ConsoleApplication application(argc, argv, "check_scale_benchmark", "benchmark");
  std::string error;
  if (sorvane::app::EnterDataFolder(folder, error).empty()) {
    std::cerr << error << "\n";
    return 1;
  }
  sorvane::cli::ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  sorvane::app::EngineOptions options;
  if (!fs::exists("dictionary.dat")) options.dictionaryFolder = SORVANE_DATA_DIR;
  // As `sorvane-cli check`: no pauses in the classification thread.
  options.classifierPauses = {0ms, 0ms, 100ms};
  sorvane::app::Engine engine(ui, options);
  if (!engine.Load()) return 1;
  sorvane::app::PrepareFolders(engine.config(), ui);
  engine.Start();

  auto liveRecords = [&] {
    auto lock = engine.store().Lock();
    int live = 0;
    for (const auto& message : engine.store().messages()) live += !message.withdrawn;
    return live;
  };
  auto phase = [&](const char* name, const std::function<bool()>& work) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    const bool ok = work() && ui.errorCount() == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const double cpu =
        Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) - Seconds(before.ru_stime);
    std::printf("%s %.3f %.3f %ld %d %d\n", name, seconds, cpu, PeakResidentKb(), liveRecords(), ok ? 1 : 0);
    std::fflush(stdout);
  };
  auto check = [&] {
    engine.CheckMail();
    return engine.WaitUntilSettled(kPhaseDeadline);
  };
  const size_t startedHeap = ::mallinfo2().uordblks;
  phase("first", check);
  {
    auto lock = engine.store().Lock();
    size_t bytes = 0;
    for (const auto& message : engine.store().messages()) bytes += message.rawText.size();
    std::printf("text %zu %ld\n", bytes, static_cast<long>((::mallinfo2().uordblks - startedHeap) / 1024));
  }
  phase("again", check);
  {
    auto lock = engine.store().Lock();
    std::vector<sorvane::model::MailMessage*> live;
    for (auto& message : engine.store().messages()) {
      message.deleteTag = 0;
      if (!message.withdrawn) live.push_back(&message);
    }
    const size_t step = std::max<size_t>(1, live.size() / static_cast<size_t>(std::max(1, tagged)));
    for (size_t i = 0, count = 0; i < live.size() && count < static_cast<size_t>(tagged); i += step, ++count)
      live[i]->deleteTag = 1;
  }
  phase("delete", [&] {
    engine.RemoveDeleted();
    return engine.WaitUntilSettled(kPhaseDeadline);
  });
  engine.Shutdown();
  return 0;
}

struct EngineRows {
  Run first;
  Run again;
  Run deleted;
  size_t textBytes = 0;  // the fetched text the records hold after the first check
  long heldKb = 0;       // how much the heap in use grew by the first check
};

// The engine phases in a child process on a fresh data folder.
std::optional<EngineRows> RunEngineChild(const fs::path& folder, int port, int tagged) {
  if (!MakeDataFolder(folder, port)) return std::nullopt;
  std::string output;
  const Run child = RunProgram(fs::read_symlink("/proc/self/exe").string(),
                               {kEnginePhases, folder.string(), std::to_string(tagged)}, "", folder, &output);
  std::map<std::string, Run> phases;
  size_t textBytes = 0;
  long heldKb = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    Run run;
    int ok = 0;
    if (line.rfind("text ", 0) == 0) {
      std::string word;
      fields >> word >> textBytes >> heldKb;
      continue;
    }
    if (fields >> name >> run.seconds >> run.cpuSeconds >> run.maxRssKb >> run.records >> ok)
      run.exitCode = ok && child.exitCode == 0 ? 0 : 1;
    phases[name] = run;
  }
  if (phases.count("first") == 0 || phases.count("again") == 0 || phases.count("delete") == 0) return std::nullopt;
  return EngineRows{phases["first"], phases["again"], phases["delete"], textBytes, heldKb};
}

// Puts the generated messages missing from the mailbox (deleted by a run)
// back, so every link starts from the same mailbox.
bool RestoreMailbox(DovecotServer& dovecot, int messages, int port) {
  std::multiset<std::string> stored;
  for (const std::string& text : dovecot.MessageTexts()) stored.insert(text);
  for (int i = 0; i < messages; ++i) {
    const std::string text = MakeScaleMessage(i);
    std::string lf;
    for (size_t at = 0; at < text.size(); ++at)
      if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) lf += text[at];
    if (lf.empty() || lf.back() != '\n') lf += '\n';
    auto found = stored.find(lf);
    if (found != stored.end()) {
      stored.erase(found);
    } else {
      dovecot.AddMessage(text);
    }
  }
  return dovecot.error().empty() && PrimeMailbox(port);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kEnginePhases) return RunEnginePhases(argc, argv);
  int messages = 5000;
  int delayMs = 20;
  int tagged = 500;
  bool serialFloor = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--messages" && i + 1 < argc) {
      messages = std::atoi(argv[++i]);
    } else if (option == "--delay-ms" && i + 1 < argc) {
      delayMs = std::atoi(argv[++i]);
    } else if (option == "--tagged" && i + 1 < argc) {
      tagged = std::atoi(argv[++i]);
    } else if (option == "--serial-floor") {
      serialFloor = true;
    } else {
      std::cerr << "usage: check_scale_benchmark [--messages N] [--delay-ms MS] [--tagged N] [--serial-floor]\n";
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
  std::cout << "checking " << messages << " messages, Dovecot POP3 on loopback\n"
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

  // Dovecot's sessions so far: the empty check, filling and priming.
  int session = 2;
  std::printf("\n%-44s %8s %7s %11s %15s %8s %11s  %s\n", "", "wall s", "CPU s", "peak RSS MB", "KB/rec vs empty",
              "records", "round trips", "POP3 commands");
  PrintRow("empty mailbox, loopback", empty, empty.maxRssKb);
  const std::string delayName = std::to_string(delayMs) + " ms delay";
  struct Link {
    std::string name;
    int port;
    bool relayed;
  };
  int failures = empty.exitCode != 0;
  for (const Link& link : {Link{"loopback", port, false}, Link{delayName, proxy.port(), true}}) {
    // Round trips of connection `index` among those the relay accepted after the first `before`.
    auto roundTrips = [&](size_t before, size_t index) -> std::string {
      if (!link.relayed) return "-";
      const std::vector<long> all = proxy.RoundTrips();
      return before + index < all.size() ? std::to_string(all[before + index]) : "?";
    };
    if (!link.relayed || serialFloor) {
      Run plain = PlainClientCheck(link.port, messages);
      plain.commands = CommandCounts(dovecot, session++);
      PrintRow("bare client, one command at a time, " + link.name, plain, 0);
      failures += plain.exitCode != 0;
    }

    const fs::path folder = work / ("cli-" + std::to_string(link.port));
    if (!MakeDataFolder(folder, link.port)) return 1;
    const std::vector<std::string> check = {"--data-dir", folder.string(), "check"};
    size_t connections = proxy.RoundTrips().size();
    Run first = RunCli(check, "", folder);
    first.roundTrips = roundTrips(connections, 0);
    first.commands = CommandCounts(dovecot, session++);
    PrintRow("first check, new process, " + link.name, first, empty.maxRssKb);
    connections = proxy.RoundTrips().size();
    Run cached = RunCli(check, "", folder);
    cached.roundTrips = roundTrips(connections, 0);
    cached.commands = CommandCounts(dovecot, session++);
    PrintRow("re-check, new process, cache on, " + link.name, cached, empty.maxRssKb);
    const Run cacheOff = RunCli({"--data-dir", folder.string(), "set", "MessageCache", "0"}, "", folder);
    connections = proxy.RoundTrips().size();
    Run again = RunCli(check, "", folder);
    again.roundTrips = roundTrips(connections, 0);
    again.commands = CommandCounts(dovecot, session++);
    PrintRow("re-check, new process, cache off, " + link.name, again, empty.maxRssKb);
    failures += (first.exitCode != 0) + (cached.exitCode != 0) + (cacheOff.exitCode != 0) + (again.exitCode != 0);

    connections = proxy.RoundTrips().size();
    std::optional<EngineRows> engine =
        RunEngineChild(work / ("engine-" + std::to_string(link.port)), link.port, tagged);
    if (!engine) {
      std::cerr << "the engine run failed\n";
      return 1;
    }
    engine->first.roundTrips = roundTrips(connections, 0);
    engine->first.commands = CommandCounts(dovecot, session++);
    engine->again.roundTrips = roundTrips(connections, 1);
    engine->again.commands = CommandCounts(dovecot, session++);
    engine->deleted.roundTrips = roundTrips(connections, 2);
    engine->deleted.commands = CommandCounts(dovecot, session++);
    PrintRow("first check, in process, " + link.name, engine->first, empty.maxRssKb);
    PrintRow("re-check, same process, " + link.name, engine->again, empty.maxRssKb);
    PrintRow("delete " + std::to_string(tagged) + " tagged, same process, " + link.name, engine->deleted,
             empty.maxRssKb);
    if (engine->first.records > 0) {
      const double textKb = engine->textBytes / 1024.0 / engine->first.records;
      const double heldKb = static_cast<double>(engine->heldKb) / engine->first.records;
      std::printf("  fetched text %.2f KB/rec; heap in use grew by %.2f KB/rec, %.2f times the text\n",
                  textKb, heldKb, heldKb / textKb);
    }
    failures += (engine->first.exitCode != 0) + (engine->again.exitCode != 0) + (engine->deleted.exitCode != 0);
    if (!RestoreMailbox(dovecot, messages, port)) {
      std::cerr << "cannot restore the mailbox: " << dovecot.error() << "\n";
      return 1;
    }
    ++session;  // the priming session
  }
  std::cout << "\nbare client: the POP3 commands of a first check from a client that drops every reply\n"
               "CPU s: user + system time of the process (in process: of that phase)\n"
               "peak RSS: of the process so far; KB/rec vs empty: (peak RSS - peak RSS of the empty check) / records\n"
               "records: lines of the record table (new process), records held after the phase (in process)\n"
               "round trips: chunks the client sent through the relay while nothing was on its way back\n";
  return failures == 0 ? 0 : 1;
}
