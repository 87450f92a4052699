// The main window at 5,000 records: how long its refresh takes (first fill,
// nothing changed, a check's worth of changed rows), how long opening a
// message takes, and the process's memory with that window open. Offscreen;
// the engine is not started (no workers), its store is filled directly with
// the demo mailbox's messages, classified.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Engine.h"
#include "support/FetchedMessage.h"
#include "support/ScratchFolder.h"
#include "ui/MainWindow.h"
#include "ui/MessageTable.h"
#include "ui/WindowUi.h"

namespace {

namespace fs = std::filesystem;
namespace ui = sorvane::ui;
using sorvane::model::MailMessage;

// 100 of the 5000 records change per simulated check.
constexpr int kRecords = 5000;
constexpr int kChangedPerCheck = 100;

// Reads each .eml file in the demo folder whole, in binary. Directory order is unspecified, so the
// message order may differ from run to run.
std::vector<std::string> DemoMessages() {
  std::vector<std::string> texts;
  for (const auto& file : fs::directory_iterator(SORVANE_DEMO_DIR)) {
    if (file.path().extension() != ".eml") continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
long StatusKb(const std::string& name) {
  // Finds the line that starts with "name:" and parses the number after the colon, skipping spaces
  // and stopping at " kB". For example "VmRSS:   123456 kB" gives 123456. Returns 0 if there is no
  // such line.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return 0;
}

// An engine whose store holds `count` classified records, and its window.
class Fixture {
 public:
  // The members are built in declaration order (hooks_, ui_, then engine_), so each exists before
  // the next one uses it. The store is filled under one lock held for the whole loop.
  explicit Fixture(int count) : ui_(hooks_), engine_(ui_, Options()) {
    const std::vector<std::string> texts = DemoMessages();
    auto lock = engine_.store().Lock();
    for (int i = 0; i < count; ++i) {
      // A line of its own per copy, so bodies and senders do not repeat.
      std::string text = texts[i % texts.size()] + "copy " + std::to_string(i) + "\n";
      MailMessage& message = sorvane::test::AddFetchedMessage(engine_.store(), "uid" + std::to_string(i), text);
      // Classification proceeds in steps; a step returning 0 means the message is done.
      while (engine_.classifier().ClassifyStep(&message, lock) != 0) {
      }
    }
    engine_.totals().Listed(count);
  }

  // Creates and shows the window on first use. After CloseWindow the next call builds a fresh one.
  ui::MainWindow& Window() {
    if (!window_) {
      window_ = std::make_unique<ui::MainWindow>(engine_, ui_, hooks_);
      window_->resize(1280, 800);
      window_->show();
    }
    return *window_;
  }
  void CloseWindow() { window_.reset(); }
  sorvane::app::Engine& engine() { return engine_; }

 private:
  static sorvane::app::EngineOptions Options() {
    sorvane::app::EngineOptions options;
    options.findMailClient = nullptr;
    return options;
  }

  ui::WindowHooks hooks_;
  ui::WindowUi ui_;
  sorvane::app::Engine engine_;
  std::unique_ptr<ui::MainWindow> window_;
};

Fixture& Shared() {
  // Built once on first use. main triggers it before any benchmark runs, so filling and
  // classifying 5000 records is never timed.
  static Fixture fixture(kRecords);
  return fixture;
}

void BM_FirstRefresh(benchmark::State& state) {
  Fixture& fixture = Shared();
  // Each iteration tears down and rebuilds the window with timing paused, so only the first
  // RefreshList is measured.
  for (auto _ : state) {
    state.PauseTiming();
    fixture.CloseWindow();
    ui::MainWindow& window = fixture.Window();
    QApplication::processEvents();
    state.ResumeTiming();
    window.RefreshList();
  }
}
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchanged(benchmark::State& state) {
  ui::MainWindow& window = Shared().Window();
  // An untimed refresh first, so the timed ones find nothing changed.
  window.RefreshList();
  for (auto _ : state) window.RefreshList();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterACheck(benchmark::State& state) {
  Fixture& fixture = Shared();
  ui::MainWindow& window = fixture.Window();
  window.RefreshList();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto lock = fixture.engine().store().Lock();
      int changed = 0;
      for (MailMessage& message : fixture.engine().store().messages()) {
        // The stride is 5000 / 100 = 50. In round 0 the messages numbered 0, 50, 100 … change;
        // each later round shifts that set by one. Each chosen mark flips between "Y" and empty.
        if ((message.number + round) % (kRecords / kChangedPerCheck) != 0) continue;
        message.mark = message.mark.empty() ? "Y" : "";
        if (++changed == kChangedPerCheck) break;
      }
    }
    ++round;
    state.ResumeTiming();
    window.RefreshList();
  }
}
BENCHMARK(BM_RefreshAfterACheck)->Unit(benchmark::kMillisecond);

void BM_OpenMessage(benchmark::State& state) {
  ui::MainWindow& window = Shared().Window();
  window.RefreshList();
  int row = 0;
  for (auto _ : state) {
    window.table()->SelectRow(row);
    // 37 and 5000 share no factor, so the steps visit every row before any row repeats, and each
    // selection differs from the previous one.
    row = (row + 37) % kRecords;
  }
}
BENCHMARK(BM_OpenMessage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  sorvane::test::ScratchFolder folder;
  // Anything the engine writes relative to the working directory lands in the scratch folder.
  fs::current_path(folder.path());
  // Resident memory before the fixture exists, as the baseline.
  const long before = StatusKb("VmRSS");
  {
    ui::MainWindow& window = Shared().Window();
    window.RefreshList();
    QApplication::processEvents();
    // The kB figures are divided by 1024 for MB. VmHWM is the highest resident size reached so
    // far.
    std::cout << "memory: " << StatusKb("VmRSS") / 1024 << " MB resident with the window showing " << kRecords
              << " records (" << before / 1024 << " MB before the records; peak " << StatusKb("VmHWM") / 1024
              << " MB)\n";
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Destroys the window while the application still exists; the static fixture itself outlives
  // main.
  Shared().CloseWindow();
  return 0;
}
